// Direct printing (Misc/Printer "Y") through the system's print system: the
// ticket goes to the default printer, here CUPS with the cups-pdf virtual
// printer, which leaves the printed page as a PDF file. cups_direct.sh starts
// the print system and sets KALMO_CUPS_OUT to the folder the files land in;
// only the ctest test DirectPrinting.ThroughCups runs it so: the binary run
// alone skips it, and says so.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QPrinterInfo>

#include <chrono>
#include <set>
#include <thread>

#include "layout/ticket.h"
#include "ticket_fixture.h"

namespace {

namespace fs = std::filesystem;

std::set<fs::path> pdfsIn(const fs::path& dir) {
  std::set<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ".pdf") out.insert(e.path());
  return out;
}

class DirectPrinting : public TicketFixture {};

TEST_F(DirectPrinting, TicketReachesTheDefaultPrinter) {
  const char* out = std::getenv("KALMO_CUPS_OUT");
  if (!out)
    GTEST_SKIP() << "only the ctest test DirectPrinting.ThroughCups runs this (tests/layout/cups_direct.sh "
                    "starts the print system and sets KALMO_CUPS_OUT); run alone, the binary skips it";
  ASSERT_FALSE(QPrinterInfo::defaultPrinter().isNull());
  const std::set<fs::path> before = pdfsIn(out);
  write("ticket.txt",
        "SAYR2 00100 00100 'DIRECT ' + WDATA->TICKET\r\n"
        "SAYR2 00200 00100 COMPANY->NAME\r\n");
  ASSERT_TRUE(layout::printPageTicket(ws()));
  EXPECT_TRUE(msgs.shown().empty());
  EXPECT_EQ(printCount(), 1);
  // The print system works on its own time: wait for the file it leaves,
  // complete (its page readable and its size no longer growing).
  fs::path printed;
  for (int i = 0; i < 1200 && printed.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const fs::path& p : pdfsIn(out)) {
      if (before.count(p)) continue;
      std::error_code ec;
      const auto size = fs::file_size(p, ec);
      if (!ec && size > 0 && pdftest::pages(p.string()) == 1 && fs::file_size(p, ec) == size) printed = p;
    }
  }
  ASSERT_FALSE(printed.empty()) << "no printed file in " << out;
  pdftest::keep(printed.string(), "direct-ticket.pdf");
  // The printer's fonts leave no text to extract: look at the page instead.
  // Positions count from the printable area, inside the printer's margins.
  QPrinter printer(QPrinter::HighResolution);
  const QPoint origin = printer.pageLayout().paintRectPixels(100).topLeft();
  const QImage page = pdftest::picture(printed.string(), (dir / "printed").string(), 1, 100);
  ASSERT_FALSE(page.isNull());
  auto inkBox = [&](int y0, int y1) { return pdftest::inkBox(page, y0, y1); };
  // 'DIRECT 0000000042' at 1 inch, 1 inch; the Thai company name at 2 inches.
  const QRect first = inkBox(origin.y() + 90, origin.y() + 150);
  ASSERT_FALSE(first.isNull());
  EXPECT_NEAR(first.left(), origin.x() + 100, 3);
  EXPECT_GE(first.top(), origin.y() + 100);
  EXPECT_LT(first.top(), origin.y() + 115);
  const QRect second = inkBox(origin.y() + 190, origin.y() + 250);
  ASSERT_FALSE(second.isNull());
  EXPECT_NEAR(second.left(), origin.x() + 100, 3);
  EXPECT_GT(second.width(), first.width() / 2);
  EXPECT_TRUE(inkBox(origin.y() + 300, page.height()).isNull());  // nothing else on the page
  // The printer draws the ticket at the size of kalmo-admin's PDF copy.
  const std::string copy = (dir / "copy.pdf").string();
  setRights(true);  // the ticket has been printed once: the copy is a reprint
  layout::PageTicketOptions o;
  o.pdfPath = copy;
  o.count = false;
  ASSERT_TRUE(layout::printPageTicket(ws(), o));
  const QImage copyPage = pdftest::picture(copy, (dir / "copy").string(), 1, 100);
  const QRect copyFirst = pdftest::inkBox(copyPage, 90, 150);  // the copy's sheet is all printable
  EXPECT_NEAR(first.width(), copyFirst.width(), 3);
  EXPECT_NEAR(first.height(), copyFirst.height(), 2);
  fs::remove(printed);
}

}  // namespace
