/*
 * Implements the message and prompt interfaces with Qt widgets, and installQtMessages points both
 * global hooks at one static instance each. Message boxes are built by makeBox and run modally
 * over the active window when no parent is given. Opening and saving share runFileDialog, which
 * differs only in accept mode, overwrite question and default suffix. The font dialog translates
 * between the Windows pixel heights of FontDesc and the point sizes Qt shows, at the FontDesc's
 * dpi or the screen's.
 */
#include "kit/qtmessages.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QFontInfo>
#include <QScreen>
#include <QGuiApplication>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <QPushButton>
#include <QVBoxLayout>

#include "kit/dialog.h"
#include "kit/fonts.h"
#include "kit/qtext.h"
#include "xbase/os.h"

namespace kit {

namespace {
QtMessages gQtMessages;
QtPrompts gQtPrompts;

QDate toQDate(xb::Date d) {
  int y, m, dd;
  xb::dateToYmd(d, y, m, dd);
  // A blank date opens the calendar on today, and the year, month and day read from it are then
  // unused.
  return d.blank() ? QDate::currentDate() : QDate(y, m, dd);
}
}  // namespace

void installQtMessages() {
  setMessages(&gQtMessages);
  setPrompts(&gQtPrompts);
}

QMessageBox* makeBox(BoxKind kind, const std::string& text, const std::string& caption,
                     QWidget* parent) {
  // An empty caption falls back to the default of the box's kind; a non-empty one, blanks
  // included, is used as is.
  const char* def = kind == BoxKind::Info ? kInfoCaption
                    : kind == BoxKind::Alert ? kAlertCaption : kNoYesCaption;
  auto* box = new QMessageBox(parent ? parent : QApplication::activeWindow());
  box->setWindowTitle(qu(caption.empty() ? std::string(def) : caption));
  box->setText(qu(text));
  box->setTextFormat(Qt::PlainText);
  box->setFont(dialogFont());
  if (kind == BoxKind::NoYes) {
    box->setIcon(QMessageBox::Question);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
  } else {
    box->setIcon(kind == BoxKind::Info ? QMessageBox::Information : QMessageBox::Warning);
    box->setStandardButtons(QMessageBox::Ok);
  }
  return box;
}

void QtMessages::info(const std::string& text, const std::string& caption) {
  std::unique_ptr<QMessageBox> b(makeBox(BoxKind::Info, text, caption));
  b->exec();
}

void QtMessages::alert(const std::string& text, const std::string& caption) {
  std::unique_ptr<QMessageBox> b(makeBox(BoxKind::Alert, text, caption));
  b->exec();
}

bool QtMessages::noYes(const std::string& text, const std::string& caption) {
  std::unique_ptr<QMessageBox> b(makeBox(BoxKind::NoYes, text, caption));
  b->exec();
  // Only a click on Yes gives true; Escape answers No.
  return b->clickedButton() == b->button(QMessageBox::Yes);
}

QStringList qtNameFilters(const std::string& filter) {
  QStringList parts = qu(filter).split('|');
  QStringList out;
  // Takes description and pattern in pairs: "Text|*.txt;*.csv" becomes "Text (*.txt *.csv)", with
  // the semicolons turned into the spaces Qt separates patterns with.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    out << QStringLiteral("%1 (%2)").arg(parts[i], QString(parts[i + 1]).replace(';', ' '));
  // A trailing unpaired part stands alone, so "Text|*.txt|*.bak" adds "*.bak"; an empty one, as
  // after a final bar, is dropped.
  if (parts.size() % 2 == 1 && !parts.back().isEmpty()) out << parts.back();  // a bare pattern
  return out;
}

bool QtPrompts::get(const std::string& title, const std::string& prompt, xb::Value& value,
                    const std::string& picture) {
  // The field edits a copy, so a cancelled dialog leaves the caller's value as it was; the copy is
  // written back only after Ok.
  xb::Value edited = value;
  Dialog dlg(title);
  dlg.body().labelledGet(0, prompt, Binding::of(edited), picture);
  bool ok = false;
  dlg.addButton("&Ok", [&] {
    ok = true;
    dlg.accept();
  });
  dlg.addButton("&Cancel", [&] { dlg.reject(); }, {.cancel = true});
  dlg.run();
  if (ok) value = edited;
  return ok;
}

xb::Date QtPrompts::date(xb::Date start, const std::string& title) {
  QDialog dlg(QApplication::activeWindow());
  dlg.setWindowTitle(qu(title.empty() ? std::string(kDateCaption) : title));
  dlg.setFont(dialogFont());
  auto* v = new QVBoxLayout(&dlg);
  auto* cal = new QCalendarWidget(&dlg);
  cal->setSelectedDate(toQDate(start));
  cal->setFirstDayOfWeek(Qt::Sunday);
  // Month and day names in Thai (the years stay Christian, as everywhere).
  cal->setLocale(QLocale(QLocale::Thai, QLocale::Thailand));
  v->addWidget(cal);
  auto* ok = new QPushButton(QStringLiteral("&Ok"), &dlg);
  v->addWidget(ok, 0, Qt::AlignHCenter);
  QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
  QObject::connect(cal, &QCalendarWidget::activated, &dlg, &QDialog::accept);  // double-click, Enter
  // Escape or closing the window returns start itself, even when the calendar showed today for a
  // blank start.
  if (dlg.exec() != QDialog::Accepted) return start;
  QDate q = cal->selectedDate();
  return xb::dateFromYmd(q.year(), q.month(), q.day());
}

namespace {

std::string runFileDialog(const std::string& filter, const std::string& title, const std::string& startDir,
                          bool save, bool askOverwrite) {
  QFileDialog dlg(QApplication::activeWindow(), qu(title));
  // Qt's own dialog: the same on every desktop, and it never changes the
  // working folder.
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setFileMode(QFileDialog::AnyFile);  // the name may be new; the folder must exist
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // The overwrite question is on only for a save with askOverwrite; opening never asks.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !(save && askOverwrite));
  const QStringList filters = qtNameFilters(filter);
  dlg.setNameFilters(filters);
  // A name typed without its extension gets the first pattern's ("*.csv"),
  // before the question whether to replace an existing file.
  if (save && !filters.isEmpty()) {
    // Takes the first pattern's extension: "Text (*.txt *.csv)" gives "txt", while "All (*.*)"
    // matches nothing, so no suffix is set.
    static const QRegularExpression ext(QStringLiteral("\\(\\*\\.([A-Za-z0-9]+)[ )]"));
    if (auto m = ext.match(filters.front()); m.hasMatch()) dlg.setDefaultSuffix(m.captured(1));
  }
  if (!startDir.empty()) dlg.setDirectory(QString::fromStdString(xb::resolvePath(startDir)));
  // Cancel, or an accept with nothing selected, gives the empty string that callers read as
  // cancelled.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
  return dlg.selectedFiles().front().toStdString();
}

}  // namespace

std::string QtPrompts::getFile(const std::string& filter, const std::string& title,
                               const std::string& startDir) {
  return runFileDialog(filter, title, startDir, false, false);
}

std::string QtPrompts::saveFile(const std::string& filter, const std::string& title,
                                const std::string& startDir, bool askOverwrite) {
  return runFileDialog(filter, title, startDir, true, askOverwrite);
}

int windowsHeight(const QFont& f, double dpi) {
  // A pixel-sized font already has its character height; a point-sized one converts, so 10 points
  // at 300 dpi is 41.67, rounded to -42.
  if (f.pixelSize() > 0) return -f.pixelSize();
  return -int(std::lround(f.pointSizeF() * dpi / 72.0));
}

FontDesc QtPrompts::chooseFont(const FontDesc& initial) {
  // A FontDesc with no face and height 0 starts on the dialog font; otherwise the described font
  // is built, and italic is set separately.
  QFont start = initial.height != 0 || !initial.face.empty()
                    ? makeFont(qu(initial.face), initial.width, initial.height, initial.bold)
                    : dialogFont();
  start.setItalic(initial.italic);
  // The dialog offers point sizes: start it on the size the pixels make at
  // the resolution they are counted at.
  const double dpi = initial.dpi > 0                       ? double(initial.dpi)
                     : QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->logicalDotsPerInchY()
                                                        : 96.0;
  // The dialog shows point sizes, so a pixel height is restated in points at that dpi: 16 pixels
  // at 96 dpi start it on 12 points.
  if (start.pixelSize() > 0) start.setPointSizeF(start.pixelSize() * 72.0 / dpi);
  QFontDialog dlg(start, QApplication::activeWindow());
  dlg.setOption(QFontDialog::DontUseNativeDialog, true);
  dlg.setOption(QFontDialog::ScalableFonts, true);
  if (dlg.exec() != QDialog::Accepted) return {};
  const QFont f = dlg.selectedFont();
  FontDesc out;
  out.face = f.family().toStdString();
  // The height is counted back at the same dpi, so a font chosen unchanged returns about its
  // starting height.
  out.height = windowsHeight(f, dpi);
  out.width = 0;  // the face's own width
  out.bold = f.bold();
  out.italic = f.italic();
  // The caller's dpi is kept, 0 included, so the height stays tied to the resolution it was asked
  // at.
  out.dpi = initial.dpi;
  return out;
}

}  // namespace kit
