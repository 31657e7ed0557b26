#pragma once
// The kit's printer object: a print job whose pages are drawn in printer pixels
// (positions from the printer's resolution, fonts from the Windows face/width/
// height triples in printer pixels, pens in printer pixels).
//
// Pages are recorded while they are drawn. A page for the printer or a PDF
// file is played onto it when the page ends, so a long job holds one page at
// a time; a preview keeps every page and plays them when the job ends, again
// at whatever printer the user picks there. A paper size asked for after a
// page has begun still applies to that page.
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPageLayout>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QPainter;
class QPrintPreviewDialog;
class QPrinter;

namespace kit {

namespace pdf {
class Writer;
}

enum class PrintTarget {
  Printer,  // straight to the current printer
  Preview,  // a print preview (modal) from which the user prints
  PdfFile,  // a PDF file (tests, and users who want a file)
};

// Text alignment of Say: 0 left (text begins at the column), 1 right (text ends
// at the column), 2 centred on the column.
enum class Align { Left = 0, Right = 1, Center = 2 };

// A Windows COLORREF (0x00BBGGRR) as a colour: 255 is red, 65280 green.
QColor colorFromRef(long ref);

// A solid pen whose width is in printer pixels (0 draws one pixel wide).
QPen makePen(int widthPixels, const QColor& color = Qt::black);

// The printer set-up of this run (PRNSET, through Printer::Setup): the printer
// and its paper apply to every later job, as the platform's current printer
// does. Nothing of it is stored in the settings file.
struct PrinterChoice {
  QString printerName;        // empty: the system's default printer
  QPageLayout layout;         // paper, orientation and margins
  bool layoutSet = false;
};
PrinterChoice& currentPrinterChoice();

// Every print job takes the printer set-up from here: a job that makes its own
// QPrinter calls this before it draws (kit::Printer does so itself). The
// printer's name is applied only to a printer that prints to a printer, so a
// PDF job stays a PDF job and still gets the chosen paper and orientation.
void applyPrinterChoice(QPrinter& printer);
// The resolution a job on the current printer (with the set-up of this run)
// lays its pages out at, so the pixels of its fonts: what a Printer with the
// Printer or Preview target and no dpi of its own gets.
int currentPrinterResolution();
// A further button of the print preview's tool bar.
struct PreviewAction {
  QString text;
  std::function<void()> run;
};

class Printer {
 public:
  struct Options {
    QString docName;
    PrintTarget target = PrintTarget::Preview;
    QString pdfPath;           // for PdfFile
    // The resolution pages are laid out at (and a PDF is written at); 0: the
    // device's own (1200 for a PDF). Pages are scaled to the device.
    int dpi = 0;
    bool userDialog = false;   // ask with the print dialog before printing (Printer target)
    // The preview's tool bar has "บันทึกเป็น PDF" (a PDF file of the pages);
    // these buttons follow it.
    std::vector<PreviewAction> previewActions;
    // PdfFile: the whole sheet is the printable area (no margins), on the
    // paper set up with Setup, else the default printer's paper, else A4.
    bool fullPage = false;
  };

  // PrintBegin. Check ok(): false when no printer is installed for a direct
  // job (the user has been told) or the user cancelled the print dialog.
  explicit Printer(Options opt);
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  bool ok() const { return ok_; }
  const QString& docName() const { return opt_.docName; }
  PrintTarget target() const { return opt_.target; }

  // Dots per inch and the printable area in printer pixels; positions are
  // measured from the top-left corner of that area.
  int nLogPixelX() const { return dpiX_; }
  int nLogPixelY() const { return dpiY_; }
  int nHorzRes() const;  // width of the printable area of the current paper
  int nVertRes() const;  // height
  // The whole sheet of the current paper in the same coordinates (its left and
  // top are zero or negative: the unprintable edge).
  QRect paperRect() const;

  void PageBegin();  // does nothing while a page is open
  void PageEnd();    // does nothing when no page is open
  // Ends the job: plays the pages to the destination (an open page is ended
  // first). Preview is modal and returns when the user closes it. Returns false
  // when the destination could not be written (no printer, PDF not writable).
  // A job without pages prints nothing.
  bool PrintEnd();
  // Ends a Preview job into a maximised preview window of its own that stays
  // open after the call returns; the window keeps the job (its pages and
  // printer) until the user closes it. False when the job failed; a job
  // without pages shows nothing.
  static bool PreviewDetached(std::unique_ptr<Printer> job);

  // Text whose top edge is at row, black (or `color`) on a transparent
  // background. A right-aligned or centred text that would start left of the
  // printable area starts at its left edge instead. Opens a page if none is.
  void Say(int row, int col, const QString& text, const QFont& font, Align align = Align::Left,
           const QColor& color = Qt::black);
  // Text cut to the rectangle (columns of a report).
  void SayClipped(const QRectF& clip, int row, int col, const QString& text, const QFont& font,
                  Align align = Align::Left, const QColor& color = Qt::black);
  void Line(int row1, int col1, int row2, int col2, const QPen& pen);
  void FillRect(const QRectF& r, const QColor& color);
  // The picture `name` at one picture pixel per printer pixel, its top-left at
  // the position: a picture file when one of that name exists, otherwise the
  // application resource ":/name". False (nothing drawn) when neither exists.
  bool SayBitmap(int row, int col, const QString& name);
  // A user-defined paper size in tenths of a millimetre. Asked for while a page
  // is open it applies to that page and the following ones; otherwise to the
  // next page.
  void SetSize(int width, int length);
  // Draws a Windows metafile (placeable WMF or EMF, told by its content) over
  // the page with its own coordinates as printer pixels; what is played is in
  // metafile.h. False (nothing drawn) for a missing file or one that is not a
  // metafile.
  bool ImportWMF(const QString& file);
  // Raw printer data: Qt's print path has no pass-through to the printer, so
  // nothing is sent. Returns false.
  bool ImportRaw(const QString& file);
  // The platform's printer set-up dialog; the choice becomes the current
  // printer and paper of this run (currentPrinterChoice()). False if cancelled.
  bool Setup();

  // Measuring in printer pixels, for callers that lay text out themselves.
  double textWidth(const QFont& font, const QString& text) const;
  double ascent(const QFont& font) const;
  double lineSpacing(const QFont& font) const;  // ascent + descent + leading
  double averageCharWidth(const QFont& font) const;

  int pageCount() const { return pageCount_; }
  bool pageOpen() const { return pageOpen_; }

  // Writes the preview's pages into a PDF file; false when it cannot be written.
  bool savePdf(const QString& path) const;

  // Plays the recorded pages onto any printer (the preview's pages).
  // False when the printer could not be opened.
  bool render(QPrinter* printer) const;

 private:
  struct TextOp {
    QPointF pos; QString text; const QFont* font; QColor color; Align align; QRectF clip; bool clipped;
  };
  struct LineOp { QLineF line; QPen pen; };
  struct FillOp { QRectF rect; QColor color; };
  struct ImageOp { QPointF pos; QImage image; };
  struct MetafileOp { QByteArray data; };
  using Op = std::variant<TextOp, LineOp, FillOp, ImageOp, MetafileOp>;
  struct Page {
    std::vector<Op> ops;
    QSizeF paperMm;  // empty: the printer's own paper
  };

  Page& page();  // the open page, opened when needed
  // The job's copy of a font: texts point to it instead of copying it (a page
  // of a report has thousands of texts in two or three fonts).
  const QFont& keep(const QFont& font);
  QPageLayout currentLayout() const;
  void playPage(QPainter& p, const Page& pg, double scale) const;
  void playLive(const Page& pg);  // onto printer_ (or the PDF file), as its next page
  void writePdfPage(pdf::Writer& w, const Page& pg) const;
  void addPreviewActions(QPrintPreviewDialog& dlg);

  Options opt_;
  std::unique_ptr<QPrinter> printer_;
  bool ok_ = true;
  int dpiX_ = 0, dpiY_ = 0;
  std::vector<Page> pages_;
  bool pageOpen_ = false;
  int pageCount_ = 0;
  size_t lastOps_ = 0;  // operations of the page before
  std::deque<QFont> fonts_;  // the fonts texts were drawn in, for the job's life
  QSizeF nextPaperMm_;
  std::unique_ptr<QPainter> live_;  // printer_ being written page by page
  bool liveFailed_ = false;
  std::unique_ptr<pdf::Writer> pdf_;  // PdfFile: written by our own writer, page by page
};

}  // namespace kit
