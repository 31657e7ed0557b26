// The printer set-up: kept for the run and applied to every later print job.
// The plain run of test_settings has no printer (ctest gives it none); the
// ctest test PrnSet.ThroughCups runs these tests again with CUPS and a PDF
// printer (tests/layout/cups_direct.sh), where PRNSET opens its dialog.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include "kit/messages.h"
#include "kit/printer.h"
#include "modal.h"
#include "settings/prnset.h"
#include "testutil.h"
#include "users/rights.h"
#include "xbase/publics.h"

namespace {

// Restores the run's printer set-up after a test that changes it.
struct KeepChoice {
  kit::PrinterChoice saved = kit::currentPrinterChoice();
  ~KeepChoice() { kit::currentPrinterChoice() = saved; }
};

bool printerInstalled() { return !QPrinterInfo::availablePrinters().isEmpty(); }

// Chooses A5 landscape the way a user does: in the paper and orientation
// fields of the print dialog's properties, then OK in both. Setting the
// dialog's printer directly is no choice: on OK the dialog applies its own
// fields over the printer (with a print system they hold the printer's paper).
void chooseA5Landscape(QWidget* w) {
  auto* d = qobject_cast<QPrintDialog*>(w);
  ASSERT_NE(d, nullptr) << "not the print dialog";
  auto* properties = d->findChild<QPushButton*>("properties");
  ASSERT_NE(properties, nullptr);
  ASSERT_TRUE(properties->isEnabled());
  bool chosen = false;
  {
    auto inner = testutil::onNextModal([&](QWidget* p) {
      auto* paper = p->findChild<QComboBox*>("pageSizeCombo");
      ASSERT_NE(paper, nullptr);
      int a5 = -1;
      for (int i = 0; i < paper->count(); ++i)
        if (paper->itemData(i).value<QPageSize>().id() == QPageSize::A5) a5 = i;
      ASSERT_GE(a5, 0) << "the printer offers no A5";
      paper->setCurrentIndex(a5);
      auto* landscape = p->findChild<QRadioButton*>("landscape");
      ASSERT_NE(landscape, nullptr);
      landscape->click();
      static_cast<QDialog*>(p)->accept();
      chosen = true;
    });
    properties->click();
  }
  ASSERT_TRUE(chosen);
  d->accept();
}

}  // namespace

TEST(PrnSet, WithoutAnyPrinterTheKitSaysSoAndNothingChanges) {
  if (printerInstalled())
    GTEST_SKIP() << "a printer is installed: the plain ctest run of test_settings, which has none, runs this";
  xb::publics().setText("cTrustee", users::allRights());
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
// its own QPrinter, and a PDF job keeps printing to its file. With a printer
// the choice is made through PRNSET; without one PRNSET has no dialog to
// show, and the kit's set-up (printing to a file) stands in for it.
TEST(PrnSet, ChoiceAppliesToLaterJobs) {
  xb::publics().setText("cTrustee", users::allRights());
  KeepChoice keep;
  kit::currentPrinterChoice() = {};
  {
    auto modal = testutil::onNextModal(chooseA5Landscape);
    if (printerInstalled()) {
      settings::PRNSET();
    } else {
      kit::Printer::Options o;
      o.docName = "PRINTING";
      o.target = kit::PrintTarget::Preview;
      kit::Printer setup(o);
      EXPECT_TRUE(setup.Setup());
    }
  }
  ASSERT_TRUE(kit::currentPrinterChoice().layoutSet);
  EXPECT_EQ(kit::currentPrinterChoice().layout.pageSize().id(), QPageSize::A5);

  testutil::TempDir dir;
  QPrinter own(QPrinter::HighResolution);
  own.setOutputFormat(QPrinter::PdfFormat);
  own.setOutputFileName(QString::fromStdString((dir / "own.pdf").string()));
  kit::applyPrinterChoice(own);
  EXPECT_EQ(own.outputFormat(), QPrinter::PdfFormat);
  EXPECT_EQ(own.pageLayout().pageSize().id(), QPageSize::A5);
  EXPECT_EQ(own.pageLayout().orientation(), QPageLayout::Landscape);

  // A job to the printer itself, as a ticket printed directly is.
  if (printerInstalled()) {
    QPrinter native(QPrinter::HighResolution);
    kit::applyPrinterChoice(native);
    EXPECT_EQ(native.outputFormat(), QPrinter::NativeFormat);
    EXPECT_EQ(native.pageLayout().pageSize().id(), QPageSize::A5);
    EXPECT_EQ(native.pageLayout().orientation(), QPageLayout::Landscape);
  }

  kit::Printer::Options o;
  o.docName = "TICKET";
  o.target = kit::PrintTarget::PdfFile;
  o.pdfPath = QString::fromStdString((dir / "job.pdf").string());
  o.dpi = 100;
  kit::Printer job(o);
  EXPECT_GT(job.nHorzRes(), job.nVertRes());  // landscape A5: wider than high
}
