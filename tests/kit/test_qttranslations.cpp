// Qt's own dialogs speak Thai, and a dialog that names a file to write is a
// save dialog that asks before it replaces a file.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <fstream>

#include "kit/prompts.h"
#include "kit/qtmessages.h"
#include "kit/qttranslations.h"
#include "modal.h"
#include "testutil.h"

using testutil::onNextModal;

namespace {

QAbstractButton* buttonText(QWidget* w, const QString& text) {
  for (auto* b : w->findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

}  // namespace

TEST(QtTranslations, StandardButtonsAreThai) {
  ASSERT_TRUE(kit::installQtTranslations()) << "qt_th.qm was not found";
  QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
  EXPECT_EQ(box.button(QDialogButtonBox::Ok)->text(), QString::fromUtf8("ตกลง"));
  EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8("ยกเลิก"));
  EXPECT_EQ(box.button(QDialogButtonBox::Save)->text(), QString::fromUtf8("บันทึก"));
}

TEST(QtTranslations, SaveDialogSavesAndAsksBeforeReplacing) {
  ASSERT_TRUE(kit::installQtTranslations());
  testutil::TempDir dir;
  std::ofstream(dir / "report.csv") << "old";
  kit::QtPrompts p;
  const QString existingName = "report";  // no extension typed

  // The first time the question is answered No: the dialog stays, nothing is chosen.
  QString asked;
  bool saveMode = false, confirms = false, saveButton = false, lookIn = false;
  auto modal = onNextModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    saveMode = fd->acceptMode() == QFileDialog::AcceptSave;
    confirms = !fd->testOption(QFileDialog::DontConfirmOverwrite);
    saveButton = buttonText(fd, QString::fromUtf8("&บันทึก")) != nullptr;
    lookIn = buttonText(fd, QString::fromUtf8("&เปิด")) == nullptr;
    // Typed: selecting the file waits for the folder to be read, which may
    // come after the dialog is accepted.
    auto* typed = fd->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(typed, nullptr);
    typed->setText(existingName);
    auto question = onNextModal([&](QWidget* q) {
      auto* box = qobject_cast<QMessageBox*>(q);
      ASSERT_NE(box, nullptr);
      asked = box->text();
      QAbstractButton* no = buttonText(box, QString::fromUtf8("&ไม่ใช่"));
      ASSERT_NE(no, nullptr);
      no->click();
    });
    QMetaObject::invokeMethod(fd, "accept");
  });
  EXPECT_EQ(p.saveFile("CSV (*.csv)|*.csv", "บันทึกเป็น CSV", dir.str(), true), "");
  EXPECT_TRUE(saveMode) << "not a save dialog";
  EXPECT_TRUE(confirms) << "would replace without asking";
  EXPECT_TRUE(saveButton) << "the accept button does not say save in Thai";
  EXPECT_TRUE(lookIn) << "a save dialog offers to open";
  EXPECT_TRUE(asked.contains("report.csv")) << asked.toStdString();
  EXPECT_TRUE(asked.contains(QString::fromUtf8("อยู่แล้ว"))) << asked.toStdString();

  // Answered Yes, the file is chosen (with the extension of the filter).
  modal = onNextModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    // Typed: selecting the file waits for the folder to be read, which may
    // come after the dialog is accepted.
    auto* typed = fd->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(typed, nullptr);
    typed->setText(existingName);
    auto question = onNextModal([&](QWidget* q) {
      QAbstractButton* yes = buttonText(q, QString::fromUtf8("&ใช่"));
      ASSERT_NE(yes, nullptr);
      yes->click();
    });
    QMetaObject::invokeMethod(fd, "accept");
  });
  EXPECT_EQ(p.saveFile("CSV (*.csv)|*.csv", "บันทึกเป็น CSV", dir.str(), true),
            (dir / "report.csv").string());

  // A caller that asks its own question gets a save dialog that does not ask.
  modal = onNextModal([&](QWidget* w) {
    auto* fd = qobject_cast<QFileDialog*>(w);
    ASSERT_NE(fd, nullptr);
    EXPECT_EQ(fd->acceptMode(), QFileDialog::AcceptSave);
    // Typed, as an existing file's name is not selected before the folder is read.
    auto* name = fd->findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText("report.csv");
    QMetaObject::invokeMethod(fd, "accept");
  });
  EXPECT_EQ(p.saveFile("CSV (*.csv)|*.csv", "t", dir.str(), false), (dir / "report.csv").string());
}
