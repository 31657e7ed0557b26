/*
 * Records each page of a print job as a list of drawing operations in printer pixels and plays
 * them onto a device later. For a printer or PDF target, each page is played as PageEnd closes it
 * and is then dropped. A preview keeps every page and plays them through render whenever its
 * dialog asks to paint. Texts point into the job's own font store instead of copying fonts, and
 * each page carries its own paper size. The run-wide printer choice from Setup is applied to the
 * job's QPrinter, and measuring goes through the PDF font cache, so layout and PDF output agree.
 */
#include "kit/printer.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QApplication>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolBar>

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/messages.h"
#include "kit/metafile.h"
#include "kit/pdffont.h"
#include "kit/pdfwriter.h"
#include "kit/picfile.h"
#include "kit/prompts.h"

namespace kit {

namespace {

// Used when a PdfFile job asks for no dpi of its own; its pages are then laid out at this
// resolution.
constexpr int kPdfDpi = 1200;  // QPrinter::HighResolution for PDF output
// Label of the extra preview button, also the title of its file dialog and of its error message.
constexpr const char* kSavePdf = "บันทึกเป็น PDF";

}  // namespace

// A COLORREF holds red in the low byte, green in the next and blue in the third; the top byte is
// ignored. Example: 65280 (0x00FF00) gives green 255, red and blue 0.
QColor colorFromRef(long ref) {
  return QColor(int(ref & 0xFF), int((ref >> 8) & 0xFF), int((ref >> 16) & 0xFF));
}

QPen makePen(int widthPixels, const QColor& color) {
  QPen pen(color);
  pen.setStyle(Qt::SolidLine);
  // Negative widths are clamped to 0, which Qt draws as a cosmetic one-pixel line.
  pen.setWidth(std::max(0, widthPixels));
  pen.setCapStyle(Qt::SquareCap);  // rules meet cleanly at the corners of boxes
  pen.setJoinStyle(Qt::MiterJoin);
  return pen;
}

// A function-local static: one choice for the whole process, made on first use and shared by every
// job and by Setup.
PrinterChoice& currentPrinterChoice() {
  static PrinterChoice choice;
  return choice;
}

void applyPrinterChoice(QPrinter& printer) {
  const PrinterChoice& choice = currentPrinterChoice();
  // The name is set only on native-format printers, so a PDF-format QPrinter is not switched to a
  // real printer; the layout applies to both kinds.
  if (!choice.printerName.isEmpty() && printer.outputFormat() == QPrinter::NativeFormat)
    printer.setPrinterName(choice.printerName);
  if (choice.layoutSet) printer.setPageLayout(choice.layout);
}

int currentPrinterResolution() {
  // A throwaway printer set up like a new job, so its resolution is what the constructor picks
  // when the dpi option is 0.
  QPrinter printer(QPrinter::HighResolution);
  applyPrinterChoice(printer);
  return printer.resolution();
}

Printer::Printer(Options opt) : opt_(std::move(opt)) {
  printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  printer_->setDocName(opt_.docName);
  // PDF output is configured before applyPrinterChoice runs, so the choice's printer name is
  // skipped for this job.
  if (opt_.target == PrintTarget::PdfFile) {
    printer_->setOutputFormat(QPrinter::PdfFormat);
    printer_->setOutputFileName(opt_.pdfPath);
    printer_->setResolution(opt_.dpi > 0 ? opt_.dpi : kPdfDpi);
  } else if (opt_.target == PrintTarget::Printer && QPrinterInfo::availablePrinters().isEmpty()) {
    MsgAlert("ไม่พบเครื่องพิมพ์ที่ติดตั้งไว้", opt_.docName.toStdString());
    ok_ = false;
  }
  applyPrinterChoice(*printer_);
  // Full-page PDF: the paper comes from Setup, else the default printer's default paper, else A4.
  // It is always portrait with zero margins and replaces any layout applied above.
  if (opt_.fullPage && opt_.target == PrintTarget::PdfFile) {
    const PrinterChoice& choice = currentPrinterChoice();
    QPageSize paper(QPageSize::A4);
    const QPrinterInfo def = QPrinterInfo::defaultPrinter();
    if (choice.layoutSet) paper = choice.layout.pageSize();
    else if (!def.isNull() && def.defaultPageSize().isValid()) paper = def.defaultPageSize();
    printer_->setPageLayout(QPageLayout(paper, QPageLayout::Portrait, QMarginsF()));
    printer_->setFullPage(true);
  }
  // The dialog is shown only for a direct job that has not already failed; cancelling leaves ok_
  // false, and PageEnd then plays nothing.
  if (ok_ && opt_.userDialog && opt_.target == PrintTarget::Printer) {
    QPrintDialog dlg(printer_.get());
    ok_ = dlg.exec() == QDialog::Accepted;
  }
  // Pages are laid out at the resolution asked for, whatever the device's
  // own: they are scaled when played, so a report looks the same in the
  // preview, on paper and in a file.
  dpiX_ = opt_.dpi > 0 ? opt_.dpi : printer_->resolution();
  // Both axes share one resolution, so layout pixels are square.
  dpiY_ = dpiX_;
}

Printer::~Printer() {
  // A job destroyed without PrintEnd still ends its painter and closes its PDF file, so neither
  // device is left open.
  if (live_ && live_->isActive()) live_->end();
  if (pdf_ && pdf_->isOpen()) pdf_->close();
}

QPageLayout Printer::currentLayout() const {
  QPageLayout layout = printer_->pageLayout();
  // The open page's own paper wins when SetSize gave it one; otherwise the size the next page will
  // get. An empty size keeps the printer's layout.
  QSizeF mm = pageOpen_ && !pages_.back().paperMm.isEmpty() ? pages_.back().paperMm : nextPaperMm_;
  if (!mm.isEmpty()) layout.setPageSize(QPageSize(mm, QPageSize::Millimeter, {}, QPageSize::ExactMatch));
  return layout;
}

int Printer::nHorzRes() const { return currentLayout().paintRectPixels(dpiX_).width(); }

int Printer::nVertRes() const { return currentLayout().paintRectPixels(dpiY_).height(); }

QRect Printer::paperRect() const {
  const QPageLayout layout = currentLayout();
  const QRect paint = layout.paintRectPixels(dpiX_);
  // Shifting the full sheet by the paint rect's top-left puts the origin at the printable corner,
  // so the sheet's left and top come out as minus the margins.
  return layout.fullRectPixels(dpiX_).translated(-paint.topLeft());
}

void Printer::PageBegin() {
  if (pageOpen_) return;
  pages_.push_back(Page{{}, nextPaperMm_});
  // Reserving the previous page's operation count avoids regrowing the vector while this page
  // fills.
  pages_.back().ops.reserve(lastOps_);  // pages of a report are much alike: no regrowing
  pageOpen_ = true;
  // Counts every page begun, including those already played and dropped, so PrintEnd can tell an
  // empty job from one whose pages were all sent.
  ++pageCount_;
}

void Printer::PageEnd() {
  if (!pageOpen_) return;
  pageOpen_ = false;
  lastOps_ = pages_.back().ops.size();
  // A file or a direct job takes each page as it ends, so a job of any length
  // holds one page at a time; the preview keeps them all to draw them again.
  if (opt_.target == PrintTarget::Preview || !ok_) return;
  // Played, then popped, so pages_ is empty between pages for these targets; a failed job (ok_
  // false) keeps its pages unplayed.
  playLive(pages_.back());
  pages_.pop_back();
}

void Printer::playLive(const Page& pg) {
  // After the first failure to open the file or the printer, later pages are dropped; PrintEnd
  // then returns false.
  if (liveFailed_) return;
  if (opt_.target == PrintTarget::PdfFile) {
    // The writer is opened on the first page that ends, so a job without pages makes no file.
    if (!pdf_) {
      pdf_ = std::make_unique<pdf::Writer>();
      if (!pdf_->open(opt_.pdfPath, opt_.docName)) {
        liveFailed_ = true;
        return;
      }
    }
    writePdfPage(*pdf_, pg);
    return;
  }
  // Set before begin or newPage, so the coming page gets this page's paper.
  if (!pg.paperMm.isEmpty())
    printer_->setPageSize(QPageSize(pg.paperMm, QPageSize::Millimeter, {}, QPageSize::ExactMatch));
  if (!live_) {
    live_ = std::make_unique<QPainter>();
    if (!live_->begin(printer_.get())) {
      liveFailed_ = true;
      return;
    }
  } else {
    // The first page is started by begin; each later one needs newPage.
    printer_->newPage();
  }
  // Pages laid out at dpiX_ are scaled to the device: a 600 dpi layout on a 1200 dpi printer plays
  // at scale 2. The guard keeps the divisor from being zero.
  playPage(*live_, pg, double(printer_->resolution()) / double(dpiX_ > 0 ? dpiX_ : 1));
}

const QFont& Printer::keep(const QFont& font) {
  // Fast path for the usual run of texts in one font; otherwise a linear search over the few
  // fonts. A deque keeps earlier fonts at their addresses when one is added, so TextOp pointers
  // stay valid.
  if (!fonts_.empty() && fonts_.back() == font) return fonts_.back();
  for (const QFont& f : fonts_)
    if (f == font) return f;
  return fonts_.emplace_back(font);
}

Printer::Page& Printer::page() {
  // Any drawing call opens a page when none is open, so callers need not call PageBegin.
  if (!pageOpen_) PageBegin();
  return pages_.back();
}

void Printer::Say(int row, int col, const QString& text, const QFont& font, Align align,
                  const QColor& color) {
  // Alignment is stored, not applied: the width it needs is known only when the page is played.
  page().ops.emplace_back(TextOp{QPointF(col, row), text, &keep(font), color, align, {}, false});
}

void Printer::SayClipped(const QRectF& clip, int row, int col, const QString& text,
                         const QFont& font, Align align, const QColor& color) {
  page().ops.emplace_back(TextOp{QPointF(col, row), text, &keep(font), color, align, clip, true});
}

void Printer::Line(int row1, int col1, int row2, int col2, const QPen& pen) {
  page().ops.emplace_back(LineOp{QLineF(col1, row1, col2, row2), pen});
}

void Printer::FillRect(const QRectF& r, const QColor& color) {
  page().ops.emplace_back(FillOp{r, color});
}

bool Printer::SayBitmap(int row, int col, const QString& name) {
  QImage img = kit::loadPicture(name);
  // The resource is tried only when the picture file gave nothing and a resource of that name
  // exists.
  if (img.isNull() && !name.isEmpty() && QFile::exists(":/" + name)) img.load(":/" + name);
  if (img.isNull()) return false;
  img.setDevicePixelRatio(1.0);  // one picture pixel per printer pixel
  page().ops.emplace_back(ImageOp{QPointF(col, row), img});
  return true;
}

void Printer::SetSize(int width, int length) {
  if (width <= 0 || length <= 0) return;
  // Tenths of a millimetre: SetSize(2100, 2970) records 210 x 297 mm.
  QSizeF mm(width / 10.0, length / 10.0);
  nextPaperMm_ = mm;
  // Applied to the open page too, so a size asked for after drawing began still sizes that page.
  if (pageOpen_) pages_.back().paperMm = mm;
}

bool Printer::ImportWMF(const QString& file) {
  auto read = kit::readPictureFile(file);
  if (!read) return false;
  QByteArray data = std::move(*read);
  // The content decides, so a file that is not a metafile adds nothing and returns false.
  if (metafileKind(data) == MetafileKind::None) return false;
  page().ops.emplace_back(MetafileOp{std::move(data)});
  return true;
}

bool Printer::ImportRaw(const QString&) { return false; }

bool Printer::Setup() {
  QPrintDialog dlg(printer_.get());
  if (dlg.exec() != QDialog::Accepted) return false;
  PrinterChoice& choice = currentPrinterChoice();
  // The choice is kept for later jobs of this run, and this job lays out at the chosen printer's
  // resolution from now on.
  if (printer_->outputFormat() == QPrinter::NativeFormat) choice.printerName = printer_->printerName();
  choice.layout = printer_->pageLayout();
  choice.layoutSet = true;
  dpiX_ = dpiY_ = printer_->resolution();
  return true;
}

// Measuring goes through the fonts the PDF writer draws with: they give what
// Qt's metrics give, and keep what they have shaped.
double Printer::textWidth(const QFont& font, const QString& text) const {
  // Measured at the printer's logical vertical dpi, the same dpi writePdfPage shapes with, so
  // widths used in layout match the PDF.
  return pdf::Font::of(font, printer_->logicalDpiY()).width(text);
}

double Printer::ascent(const QFont& font) const {
  return pdf::Font::of(font, printer_->logicalDpiY()).ascent();
}

double Printer::lineSpacing(const QFont& font) const {
  return pdf::Font::of(font, printer_->logicalDpiY()).lineSpacing();
}

double Printer::averageCharWidth(const QFont& font) const {
  return pdf::Font::of(font, printer_->logicalDpiY()).averageCharWidth();
}

void Printer::writePdfPage(pdf::Writer& w, const Page& pg) const {
  QPageLayout layout = printer_->pageLayout();
  if (!pg.paperMm.isEmpty())
    layout.setPageSize(QPageSize(pg.paperMm, QPageSize::Millimeter, {}, QPageSize::ExactMatch));
  // Without full-page mode, page coordinates start at the printable corner, so that corner in
  // points becomes the origin.
  const QPointF origin = printer_->fullPage() ? QPointF() : layout.paintRect(QPageLayout::Point).topLeft();
  // The sheet in points and the layout dpi let the writer map printer pixels to points; 600 stands
  // in when dpiX_ is not positive.
  w.beginPage(QSizeF(layout.fullRectPoints().size()), origin, dpiX_ > 0 ? dpiX_ : 600);
  const int fontDpi = printer_->logicalDpiY();
  pdf::Font* font = nullptr;
  const QFont* lastFont = nullptr;
  for (const Op& op : pg.ops) {
    if (const auto* t = std::get_if<TextOp>(&op)) {
      // Looked up only when the font pointer changes; keep() gives equal fonts one shared pointer.
      if (t->font != lastFont) {
        font = &pdf::Font::of(*t->font, fontDpi);
        lastFont = t->font;
      }
      const pdf::Glyphs& g = font->shape(t->text);
      double x = t->pos.x();
      if (t->align != Align::Left) {
        // Right alignment ends at the column and centring straddles it: width 100 at column 500
        // starts at 400 or 450. The start is then held at the clip's left, or at 0, the printable
        // edge.
        x -= t->align == Align::Right ? g.width : g.width / 2;
        x = std::max(x, t->clipped ? t->clip.left() : 0.0);
      }
      // Positions give the text's top, so the baseline lies one ascent below it.
      const double baseline = t->pos.y() + font->ascent();
      // A text well inside its cell needs no clip (most cells of a report).
      const bool clip = t->clipped && !pdf::inside(g, x, baseline, t->clip);
      if (clip) {
        w.save();
        w.clipRect(t->clip);
      }
      w.glyphs(*font, g, x, baseline, t->color, t->text);
      if (clip) w.restore();
    } else if (const auto* l = std::get_if<LineOp>(&op)) {
      w.line(l->line, l->pen);
    } else if (const auto* f = std::get_if<FillOp>(&op)) {
      w.fillRect(f->rect, f->color);
    } else if (const auto* i = std::get_if<ImageOp>(&op)) {
      w.image(QRectF(i->pos, QSizeF(i->image.size())), i->image);
    } else if (const auto* m = std::get_if<MetafileOp>(&op)) {
      w.save();
      // The metafile is drawn by a QPainter on a device that writes into the PDF, sized to the
      // printable area in layout pixels, inside save and restore so its state stays contained.
      pdf::PaintDevice dev(w, layout.paintRectPixels(dpiX_).size(), fontDpi);
      QPainter p;
      if (p.begin(&dev)) {
        playMetafile(m->data, p);
        p.end();
      }
      w.restore();
    }
  }
  w.endPage();
}

void Printer::playPage(QPainter& p, const Page& pg, double scale) const {
  p.save();
  // One scale for the whole page maps layout pixels to device pixels; fonts and pens scale with
  // it.
  p.scale(scale, scale);
  p.setBackgroundMode(Qt::TransparentMode);
  // Font, metrics and pen are set again only when they change: a page of a
  // long report draws thousands of texts in two or three fonts.
  const QFont* font = nullptr;
  std::optional<QFontMetricsF> fm;
  std::optional<QColor> color;
  for (const Op& op : pg.ops) {
    if (const auto* t = std::get_if<TextOp>(&op)) {
      if (font != t->font) {
        p.setFont(*t->font);
        // Metrics come from the painter's device, so the ascent and advances match what drawText
        // draws.
        fm.emplace(*t->font, p.device());
        font = t->font;
      }
      if (!color || *color != t->color) {
        p.setPen(t->color);
        color = t->color;
      }
      double x = t->pos.x();
      if (t->align != Align::Left) {
        const double w = fm->horizontalAdvance(t->text);
        x -= t->align == Align::Right ? w : w / 2;
        x = std::max(x, t->clipped ? t->clip.left() : 0.0);
      }
      if (t->clipped) {
        p.save();
        p.setClipRect(t->clip);
      }
      p.drawText(QPointF(x, t->pos.y() + fm->ascent()), t->text);
      if (t->clipped) p.restore();
    } else if (const auto* l = std::get_if<LineOp>(&op)) {
      p.setPen(l->pen);
      p.drawLine(l->line);
      // The line replaced the pen, so the next text must set its colour again.
      color.reset();
    } else if (const auto* f = std::get_if<FillOp>(&op)) {
      p.fillRect(f->rect, f->color);
    } else if (const auto* i = std::get_if<ImageOp>(&op)) {
      p.drawImage(i->pos, i->image);
    } else if (const auto* m = std::get_if<MetafileOp>(&op)) {
      playMetafile(m->data, p);
      font = nullptr;  // a metafile sets fonts and pens of its own
      color.reset();
      // The metafile may have changed the background mode, so transparent is set again for later
      // texts.
      p.setBackgroundMode(Qt::TransparentMode);
    }
  }
  p.restore();
}

bool Printer::render(QPrinter* target) const {
  // A job without pages paints nothing and counts as success.
  if (pages_.empty()) return true;
  auto applyPaper = [&](const Page& pg) {
    if (!pg.paperMm.isEmpty())
      target->setPageSize(QPageSize(pg.paperMm, QPageSize::Millimeter, {}, QPageSize::ExactMatch));
  };
  // The first page's paper is set before begin; later pages set theirs before newPage.
  applyPaper(pages_.front());
  QPainter p;
  if (!p.begin(target)) return false;
  // The pages were laid out at this job's resolution; another printer chosen in
  // the preview gets them at the same physical size.
  const double scale = double(target->resolution()) / double(dpiX_ > 0 ? dpiX_ : 1);
  for (size_t i = 0; i < pages_.size(); ++i) {
    if (i > 0) {
      applyPaper(pages_[i]);
      target->newPage();
    }
    playPage(p, pages_[i], scale);
  }
  return p.end();
}

namespace {

// Owns a job for as long as its preview window lives (a child of the window,
// made after the window's own parts, so it goes after them).
class JobKeeper : public QObject {
 public:
  // Parented to the window, this keeper, and the job with it, is deleted when the window is
  // deleted on close.
  JobKeeper(std::unique_ptr<Printer> job, QObject* window) : QObject(window), job_(std::move(job)) {}

 private:
  std::unique_ptr<Printer> job_;
};

}  // namespace

bool Printer::PreviewDetached(std::unique_ptr<Printer> job) {
  if (!job) return false;
  // An open page is closed first; for a preview it stays in pages_.
  job->PageEnd();
  if (!job->ok_ || job->pages_.empty()) return job->ok_;
  Printer* self = job.get();
  auto* dlg = new QPrintPreviewDialog(self->printer_.get());
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setWindowTitle(self->opt_.docName);
  QObject::connect(dlg, &QPrintPreviewDialog::paintRequested, dlg,
                   [self](QPrinter* pr) { self->render(pr); });
  self->addPreviewActions(*dlg);
  new JobKeeper(std::move(job), dlg);
  dlg->setWindowState(dlg->windowState() | Qt::WindowMaximized);
  // Over a modal window (the weighing screen) the preview must be on top of
  // it and take input while that window waits: a window of its own, modal
  // itself, owned by the modal one.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    dlg->setParent(modal, dlg->windowFlags() | Qt::Dialog);
    dlg->setWindowModality(Qt::ApplicationModal);
  }
  dlg->show();
  dlg->raise();
  dlg->activateWindow();
  return true;
}

bool Printer::savePdf(const QString& path) const {
  // Only kept pages are written, which a preview has; other targets hold no pages after PageEnd.
  if (pages_.empty()) return false;
  pdf::Writer w;
  if (!w.open(path, opt_.docName)) return false;
  for (const Page& pg : pages_) writePdfPage(w, pg);
  return w.close();
}

void Printer::addPreviewActions(QPrintPreviewDialog& dlg) {
  // The first tool bar found among the dialog's children gets the extra buttons; without one, none
  // are added.
  QToolBar* bar = dlg.findChild<QToolBar*>();
  if (!bar) return;
  bar->addSeparator();
  QObject::connect(bar->addAction(QString::fromUtf8(kSavePdf)), &QAction::triggered, &dlg, [this] {
    const std::string path = cPutFile("PDF (*.pdf)|*.pdf", kSavePdf);
    // Nothing is written when no path comes back from the file dialog.
    if (!path.empty() && !savePdf(QString::fromStdString(path)))
      MsgAlert("ไม่สามารถบันทึกแฟ้ม " + path, kSavePdf);
  });
  for (const PreviewAction& a : opt_.previewActions)
    QObject::connect(bar->addAction(a.text), &QAction::triggered, &dlg, a.run);
}

bool Printer::PrintEnd() {
  PageEnd();
  // A failed job returns false; a job that began no page returns true without opening any device.
  if (!ok_ || pageCount_ == 0) return ok_;
  if (opt_.target != PrintTarget::Preview) {
    if (liveFailed_) return false;
    if (pdf_) return pdf_->close();
    // Closing the PDF file or ending the painter finishes the job; with neither open, the result
    // is false.
    return live_ && live_->end();
  }
  {
    // The dialog asks for painting through render, possibly more than once and for another
    // printer, which is why a preview keeps every page.
    QPrintPreviewDialog dlg(printer_.get());
    dlg.setWindowTitle(opt_.docName);
    dlg.setWindowState(dlg.windowState() | Qt::WindowMaximized);
    QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg,
                     [this](QPrinter* pr) { render(pr); });
    addPreviewActions(dlg);
    dlg.exec();
    return true;
  }
}

}  // namespace kit
