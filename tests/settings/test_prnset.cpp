// The printer set-up: kept for the run and applied to every later print job.
#include <gtest/gtest.h>

#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include "kit/messages.h"
#include "kit/printer.h"
#include "modal.h"
#include "settings/prnset.h"
#include "testutil.h"

namespace {

// Restores the run's printer set-up after a test that changes it.
struct KeepChoice {
  kit::PrinterChoice saved = kit::currentPrinterChoice();
  ~KeepChoice() { kit::currentPrinterChoice() = saved; }
};

}  // namespace

TEST(PrnSet, WithoutAnyPrinterTheKitSaysSoAndNothingChanges) {
  if (!QPrinterInfo::availablePrinters().isEmpty()) GTEST_SKIP() << "a printer is installed here";
  KeepChoice keep;
  kit::ScriptedMessages msgs;
  {
    testutil::ModalWatch watch;
    settings::PRNSET();
    EXPECT_EQ(watch.seen, 0);
  }
  ASSERT_EQ(msgs.shown().size(), 1u);
  EXPECT_EQ(msgs.shown()[0].caption, "PRINTING");
  EXPECT_FALSE(kit::currentPrinterChoice().layoutSet);
}

// What the set-up dialog chose reaches a later job, including one that makes
// its own QPrinter, and a PDF job keeps printing to its file.
TEST(PrnSet, ChoiceAppliesToLaterJobs) {
  KeepChoice keep;
  {
    kit::Printer::Options o;
    o.docName = "PRINTING";
    o.target = kit::PrintTarget::Preview;
    kit::Printer setup(o);
    auto modal = testutil::onNextModal([](QWidget* w) {
      auto* d = qobject_cast<QPrintDialog*>(w);
      ASSERT_NE(d, nullptr);
      d->printer()->setPageSize(QPageSize(QPageSize::A5));
      d->printer()->setPageOrientation(QPageLayout::Landscape);
      d->accept();
    });
    EXPECT_TRUE(setup.Setup());
  }
  ASSERT_TRUE(kit::currentPrinterChoice().layoutSet);

  testutil::TempDir dir;
  QPrinter own(QPrinter::HighResolution);
  own.setOutputFormat(QPrinter::PdfFormat);
  own.setOutputFileName(QString::fromStdString((dir / "own.pdf").string()));
  kit::applyPrinterChoice(own);
  EXPECT_EQ(own.outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(own.pageLayout().pageSize().id(), QPageSize::A5);
  EXPECT_EQ(own.pageLayout().orientation(), QPageLayout::Landscape);

  kit::Printer::Options o;
  o.docName = "TICKET";
  o.target = kit::PrintTarget::PdfFile;
  o.pdfPath = QString::fromStdString((dir / "job.pdf").string());
  o.dpi = 100;
  kit::Printer job(o);
  EXPECT_GT(job.nHorzRes(), job.nVertRes());  // landscape A5: wider than high
}
