#include "weighing/process.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>

#include <memory>

#include "config/settings.h"
#include "data/access.h"
#include "data/origins.h"
#include "errors/handler.h"
#include "kit/browse.h"
#include "kit/get.h"
#include "kit/qtext.h"
#include "weighing/search.h"
#include "xbase/publics.h"

namespace weighing {

namespace {

ProcessDialog* g_active = nullptr;

// Beside a weight the demonstration reader made up.
constexpr const char* kDemoMark = "สาธิต: ไม่ใช่น้ำหนักจริง";

// A screen action that may raise a run-time error: the error handler decides.
template <class F>
void guarded(F&& op) {
  errors::attempt([&] { op(); return true; }, false);
}
template <class F>
bool guardedValid(F&& op) {
  return errors::attempt([&] { return op(); }, false);
}

struct FieldRow {
  Field field;
  const char* var;
  const char* picture;
};

std::string utf8Var(const char* name) { return xb::toUtf8(xb::rtrim(xb::publics().text(name))); }

}  // namespace

ProcessDialog* ProcessDialog::active() { return g_active; }

ProcessDialog::ProcessDialog(Screen& screen) : kit::Dialog("ส่วนบันทึกการชั่งน้ำหนัก"), s_(screen) {
  outer_ = g_active;
  g_active = this;
  kit::Form& f = body();
  QGridLayout* g = f.grid();
  auto bind = [&](Field fl, const char* var, const char* pic, int row, int col, int span = 1) {
    kit::Get* e = f.get(row, col, kit::Binding::publicVar(var), pic, span);
    e->setObjectName(var);
    // An entry carries values over (the codes, the weights on display): what
    // the operator types replaces them.
    e->setReplaceOnEntry(true);
    e->installEventFilter(this);
    fields_[size_t(fl)] = e;
    return e;
  };
  auto label = [&](int row, const std::string& text, Field fl) {
    f.label(row, 0, text, fields_[size_t(fl)]);
  };

  // Ticket, date and time, with the record status at the top right.
  bind(Field::Ticket, "cTicket", "9999999999", 0, 1);
  label(0, "เลขที่", Field::Ticket);
  bind(Field::Date, "cDate", "99/99/9999", 1, 1);
  label(1, "วันที่", Field::Date);
  bind(Field::Time, "cTime", "99:99:99", 2, 1);
  label(2, "เวลา", Field::Time);
  recStat_ = f.say(0, 2, "", 2);
  recStat_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  recStat_->setObjectName("cRecStat");
  disStat_ = f.say(1, 2, "", 2);
  disStat_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  disStat_->setObjectName("cDisStat");
  QPalette red = disStat_->palette();  // red text on the dialog's own background
  red.setColor(QPalette::WindowText, kit::winColor(255));
  disStat_->setPalette(red);

  // The four codes, each with its name on the same row.
  struct CodeRow {
    Field code, name;
    const char *codeVar, *nameVar;
    std::string caption;
  };
  const CodeRow codes[4] = {
      {Field::CarType, Field::CarName, "cCarType", "cCarName", "ประเภท"},
      {Field::Company, Field::ComName, "cCompany", "cComName", "บริษัท"},
      {Field::Product, Field::ProName, "cProduct", "cProName", "สินค้า"},
      {Field::Subcon, Field::SubName, "cSubcon", "cSubName", utf8Var("cTable")},
  };
  for (int i = 0; i < 4; ++i) {
    const CodeRow& c = codes[i];
    kit::Get* code = bind(c.code, c.codeVar, "@!", 3 + i, 1);
    label(3 + i, c.caption, c.code);
    bind(c.name, c.nameVar, "@S40", 3 + i, 2, 2);
    const int n = i + 1;
    code->setValid([this, n] { return guardedValid([&] { return s_.validCode(n); }); });
  }
  for (int i = 0; i < 3; ++i) {
    const Field fl = Field(int(Field::Remark1) + i);
    const char* var[] = {"cRemark1", "cRemark2", "cRemark3"};
    const char* cap[] = {"cRmk1", "cRmk2", "cRmk3"};
    kit::Get* r = bind(fl, var[i], "", 7 + i, 1, 2);
    label(7 + i, utf8Var(cap[i]), fl);
    const int n = i + 1;
    r->setValid([this, n] { return guardedValid([&] { return s_.validRemark(n); }); });
  }

  // The weights with their read buttons, and save and cancel beside them.
  bind(Field::Tare, "cTare", "99,999.999", 10, 1);
  label(10, "น้ำหนักภาชนะ", Field::Tare);
  bind(Field::Gross, "cGross", "99,999.999", 11, 1);
  label(11, "น้ำหนักรวม", Field::Gross);
  bind(Field::Net, "cNet", "99,999.999", 12, 1);
  label(12, "น้ำหนักสุทธิ", Field::Net);
  for (Field w : {Field::Tare, Field::Gross})
    get(w)->setValid([this] { return guardedValid([&] { return s_.validWeight(); }); });
  get(Field::Ticket)->setValid([] { return !xb::alltrim(xb::publics().text("cTicket")).empty(); });
  get(Field::Date)->setValid([] { return !xb::publics().get("cDate").dateValue().blank(); });
  get(Field::Time)->setValid([] { return !xb::alltrim(xb::publics().text("cTime")).empty(); });

  auto pushAt = [&](Push b, int row, int col, const char* caption, const char* tip,
                    std::function<void()> act, bool skip) {
    QPushButton* p = f.button(row, col, caption, std::move(act), {.cancel = skip, .tooltip = tip});
    p->setObjectName(QString("oGBtn%1").arg(int(b) + 1));
    push_[size_t(b)] = p;
    return p;
  };
  // The read buttons sit beside their fields, left-aligned in the name column.
  pushAt(Push::ReadTare, 10, 2, "W", "อ่านน้ำหนักภาชนะ", [this] { guarded([&] { s_.readTare(); }); }, true);
  pushAt(Push::ReadGross, 11, 2, "W", "อ่านน้ำหนักรวม", [this] { guarded([&] { s_.readGross(); }); }, true);
  for (Push b : {Push::ReadTare, Push::ReadGross}) {
    g->setAlignment(button(b), Qt::AlignLeft);
    button(b)->setFixedWidth(button(b)->sizeHint().height() * 2);
  }
  // The origin of each weight, right of its read button.
  for (int which : {1, 2}) {
    QLabel* l = f.say(9 + which, 2, "");
    l->setObjectName(which == 1 ? "oTareOrg" : "oGrossOrg");
    l->setMargin(2);
    QFont bold = l->font();
    bold.setBold(true);
    l->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(QString::fromUtf8(kDemoMark)) + 8);
    // In one row with the read button, right of it.
    QPushButton* b = button(which == 1 ? Push::ReadTare : Push::ReadGross);
    auto* box = new QWidget(&f);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(0, 0, 0, 0);
    g->removeWidget(b);
    g->removeWidget(l);
    h->addWidget(b);
    h->addWidget(l);
    h->addStretch(1);
    g->addWidget(box, 9 + which, 2);
    origin_[size_t(which - 1)] = l;
  }
  pushAt(Push::Save, 10, 3, "&บันทึก", "บันทึกข้อมูลการชั่ง", [this] { guarded([&] { s_.PROGETU(); }); }, false);
  pushAt(Push::Cancel, 11, 3, "&ยกเลิก", "ไม่บันทึกข้อมูล", [this] { guarded([&] { s_.cancel(); }); }, true);

  // The image buttons along the bottom.
  struct ImageRow {
    Image id;
    const char* file;
    const char* tip;
    std::function<void()> act;
  };
  const std::vector<ImageRow> imageRows = {
      {Image::Prev, "prev.bmp", "บัตรชั่งก่อนหน้านี้", [this] { s_.PROPREV(); }},
      {Image::Next, "next.bmp", "บัตรชั่งใบถัดไป", [this] { s_.PRONEXT(); }},
      {Image::Top, "top.bmp", "บัตรชั่งใบแรกสุด", [this] { s_.PROTOP(); }},
      {Image::Bottom, "bottom.bmp", "บัตรชั่งใบหลังสุด", [this] { s_.PROBOTTOM(); }},
      {Image::Add, "Process.bmp", "เริ่มบันทึกการชั่ง", [this] { s_.PROADD(); }},
      {Image::Edit, "config.bmp", "แก้ไขข้อมูลบัตรชั่ง", [this] { s_.edit(); }},
      {Image::Delete, "del.bmp", "สั่งลบบัตรชั่งนี้", [this] { s_.remove(); }},
      {Image::Search, "inspsma.bmp", "ค้นหาบัตรชั่ง", [this] { PROCSEEK(); }},
      {Image::Print, "report.bmp", "พิมพ์บัตรชั่ง", [this] { s_.print(); }},
      {Image::Exit, "door.bmp", "ออกจากการชั่ง", [this] { accept(); }},
  };
  auto* row = new QWidget(&f);
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 8, 0, 0);
  kit::Form* holder = new kit::Form(row);  // bitmapButton places into a grid
  h->addStretch(1);
  h->addWidget(holder);
  h->addStretch(1);
  const std::string dir = config::bitmapFolder();
  int col = 0;
  for (const ImageRow& r : imageRows) {
    QToolButton* b = holder->bitmapButton(0, col++, dir + r.file,
                                          [act = r.act] { guarded(act); }, {.tooltip = r.tip});
    b->setObjectName(QString("oBtm%1").arg(int(r.id) + 1, 2, 10, QChar('0')));
    images_[size_t(r.id)] = b;
  }
  g->addWidget(row, 13, 0, 1, 4);

  // Tab order: the fields, then the read buttons, save and cancel.
  std::vector<QWidget*> order(fields_.begin(), fields_.end());
  for (Push b : {Push::ReadTare, Push::ReadGross, Push::Save, Push::Cancel}) order.push_back(button(b));
  for (size_t i = 0; i + 1 < order.size(); ++i) QWidget::setTabOrder(order[i], order[i + 1]);

  // The screen closes only while browsing; an entry refuses without a message.
  setCanClose([this] { return s_.browsing(); });
  onInit([this] { s_.shown(); });
  s_.setView(this);
  redraw();
}

ProcessDialog::~ProcessDialog() {
  s_.setView(nullptr);
  g_active = outer_;
}

void ProcessDialog::redraw() {
  for (int i = 0; i < kFieldCount; ++i) {
    fields_[size_t(i)]->refresh();
    fields_[size_t(i)]->setEnabled(s_.enabled(Field(i)));
  }
  for (int i = 0; i < kPushCount; ++i) push_[size_t(i)]->setEnabled(s_.enabled(Push(i)));
  for (QToolButton* b : images_)
    if (b) b->setEnabled(s_.imagesEnabled());
  recStat_->setText(kit::qs(xb::publics().text("cRecStat")));
  for (int which : {1, 2}) {
    // A made-up weight must not pass for a weighed one: white on red.
    const char o = s_.origin(which);
    QLabel* l = origin_[size_t(which - 1)];
    const bool demo = o == data::origins::kDemo;
    l->setText(demo ? QString::fromUtf8(kDemoMark)
                    : QString::fromUtf8(data::origins::thaiMark(o).c_str()));
    l->setAutoFillBackground(demo);
    QPalette p = palette();
    if (demo) {
      p.setColor(QPalette::Window, kit::winColor(255));
      p.setColor(QPalette::WindowText, Qt::white);
    } else if (o == data::origins::kTyped || o == data::origins::kCarried ||
               o == data::origins::kMoving) {
      p.setColor(QPalette::WindowText, kit::winColor(255));
    }
    l->setPalette(p);
    QFont font = l->font();
    font.setBold(demo);
    l->setFont(font);
  }
  disStat_->setText(kit::qs(xb::publics().text("cDisStat")));
}

void ProcessDialog::focus(Field f) {
  // A field the operator clicked keeps the focus: the move to the next field
  // that leaving a code asks for stands for Tab and Enter only.
  QWidget* now = QApplication::focusWidget();
  if (clicked_ && clicked_ == now && clicked_->isEnabled() && clicked_ != get(f)) return;
  get(f)->setFocus(Qt::OtherFocusReason);
}

bool ProcessDialog::eventFilter(QObject* o, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress)
    if (auto* g = qobject_cast<kit::Get*>(o)) clicked_ = g;
  if (e->type() == QEvent::KeyPress) clicked_ = nullptr;
  return kit::Dialog::eventFilter(o, e);
}

void ProcessDialog::keyPressEvent(QKeyEvent* e) {
  // While browsing, the paging keys page as the image buttons do.
  if (s_.browsing() && e->modifiers() == Qt::NoModifier) {
    switch (e->key()) {
      case Qt::Key_PageUp: guarded([&] { s_.PROPREV(); }); return;
      case Qt::Key_PageDown: guarded([&] { s_.PRONEXT(); }); return;
      case Qt::Key_Home: guarded([&] { s_.PROTOP(); }); return;
      case Qt::Key_End: guarded([&] { s_.PROBOTTOM(); }); return;
      default: break;
    }
  }
  kit::Dialog::keyPressEvent(e);
}

// ---- The search list -----------------------------------------------------------

void ProcessDialog::PROCSEEK() {
  xb::WorkArea& w = s_.wdata();
  kit::WorkAreaSource src(w);
  auto field = [&w](const char* name) {
    return [&w, name]() -> xb::Bytes {
      const xb::Value v = w.get(name);
      return v.isDate() ? xb::dtoc(v.dateValue()) : v.str();
    };
  };
  std::vector<kit::BrowseColumn> cols = {
      {"เลขที่", field("TICKET"), 10, false},  {"วันที่", field("DATE"), 10, false},
      {"เวลา", field("TIME"), 8, false},       {"บริษัท", field("COMPANY"), 10, false},
      {"สินค้า", field("PRODUCT"), 10, false},
      {"น้ำหนัก", [&w] { return netText(w.get("GROSS").num(), w.get("TARE").num()); }, 6, true},
  };
  // Where the tare and the gross came from, as the screen marks them. A row's
  // two cells are read one after the other: the second takes the entry the
  // first looked up.
  struct Looked {
    uint32_t recno = 0;
    data::origins::Marks marks;
  };
  auto looked = std::make_shared<Looked>();
  auto marks = [&w, looked](bool fresh) {
    if (fresh || looked->recno != w.recno()) *looked = Looked{w.recno(), data::origins::marksOf(w)};
    return looked->marks;
  };
  cols.push_back({"ที่มาภาชนะ", [marks] { return xb::fromUtf8(data::origins::thaiMark(marks(true).tare)); }, 7});
  cols.push_back({"ที่มารวม", [marks] { return xb::fromUtf8(data::origins::thaiMark(marks(false).gross)); }, 7});
  kit::Dialog dlg("ข้อมูลการชั่งน้ำหนัก", this);
  dlg.setObjectName("searchList");
  kit::Form& f = dlg.body();
  auto* browse = new kit::Browse(src, cols, &f);
  browse->setObjectName("searchBrowse");
  browse->setColors(kit::Browse::Colors{});  // white on red header, green focus, raised cells
  browse->setTextColor([&w] { return data::SELCOLOR(w.deleted()); });
  kit::setMessage(browse, "ข้อมูลการชั่งน้ำหนัก");
  browse->onDoubleClick([&] { dlg.accept(); });
  f.grid()->addWidget(browse, 0, 0, 1, 4);

  xb::Value text = xb::Value::text(std::string(20, ' '));
  f.button(1, 0, "เ&ลือก", [&] { dlg.accept(); }, {.message = "เลือกข้อมูลนี้"});
  f.button(1, 1, "&บนสุด", [&] { w.goTop(); browse->refresh(); },
           {.message = "ไปตำแหน่งบนสุดของแฟ้มข้อมูล"});
  f.button(1, 2, "&ล่างสุด", [&] { w.goBottom(); browse->refresh(); },
           {.message = "ไปตำแหน่งล่างสุดของแฟ้มข้อมูล"});
  kit::Get* search = f.get(1, 3, kit::Binding::of(text));
  search->setObjectName("searchText");
  search->setValid([&] {
    guarded([&] { PROCSEEKS(s_.wdata(), xb::alltrim(text.str())); });
    browse->refresh();
    return true;  // the field may always be left
  });
  dlg.onInit([browse] { browse->setFocus(); });
  browse->refresh();
  dlg.run();
  // However the list closed, the screen shows the record it stands on.
  guarded([&] { s_.PRODISP(); });
}

// ---- PROCESS -------------------------------------------------------------------------

void PROCESS() { PROCESS(xb::station()); }

void PROCESS(xb::WorkAreas& ws, Hooks hooks) {
  Screen s(ws, std::move(hooks));
  if (!errors::attempt([&] { return s.open(); }, false)) return;
  {
    ProcessDialog dlg(s);
    guarded([&] { s.PRODISP(); });
    dlg.run();
  }
  s.close();
}

}  // namespace weighing
