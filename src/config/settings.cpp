#include "config/settings.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>

#include "config/tini.h"
#include "xbase/error.h"
#include "xbase/os.h"
#include "xbase/publics.h"

namespace config {

const std::vector<SettingKey>& settingKeys() {
  static const std::vector<SettingKey> keys = {
      // [Main]: the company; the installation replaces these placeholders.
      {"Main", "Name", "บริษัท ตัวอย่าง จำกัด", "chLine"},
      {"Main", "Address1", "เลขที่ 1 ถนนตัวอย่าง", "chAddr1"},
      {"Main", "Address2", "แขวงตัวอย่าง เขตตัวอย่าง กรุงเทพฯ 10000", "chAddr2"},
      {"Main", "Address3", "โทร. 0-0000-0000 โทรสาร 0-0000-0001", "chAddr3"},
      {"Main", "Tax ID", "123456789", "chTaxID"},
      // [Path]: folders, each ending with a backslash.
      {"Path", "Table", "C:\\KALMO\\", "cDrv1"},
      {"Path", "Exe", "C:\\KALMO\\", "cDrv2"},
      {"Path", "BackUp", "A:\\", "cDrv3"},
      {"Path", "Work", "C:\\KALMO\\", "cDrv4"},
      // [Comm]: serial ports and printer feed.
      {"Comm", "Port#1", "09600,E,7,1,002,005,005", "cCPort1"},
      {"Comm", "Port#2", "09600,E,7,1,002,005,005", "cCPort2"},
      {"Comm", "Port#3", "09600,E,7,1,002,005,005", "cCPort3"},
      {"Comm", "Port#4", "09600,E,7,1,002,005,005", "cCPort4"},
      {"Comm", "Default", "2", "cCPort"},
      {"Comm", "I/O", "640", "cIOAddr"},
      {"Comm", "Out#1", "000", "cIOAdd1"},
      {"Comm", "Out#2", "255", "cIOAdd2"},
      {"Comm", "Reset", "255", "cIOAdd3"},
      {"Comm", "Mode", "130", "cIOAdd4"},
      {"Comm", "LPT", "111", "cPPort"},
      {"Comm", "Feed", " 35", "cPLenght"},
      {"Comm", "Timer", " 300", "nInterv"},
      // The devices behind COM1..COM4 on this platform, and the reader of the
      // weighing screen's read buttons ("Y": the live scale dialog).
      {"Comm", "Device#1", "/dev/ttyS0", "cCDev1"},
      {"Comm", "Device#2", "/dev/ttyS1", "cCDev2"},
      {"Comm", "Device#3", "/dev/ttyS2", "cCDev3"},
      {"Comm", "Device#4", "/dev/ttyS3", "cCDev4"},
      {"Comm", "LiveScale", "N", "cLiveScl"},
      // Per scale: the indicator's frame preset (empty: the Port#n string's
      // frame), the seconds the weight must hold still and the tolerance in
      // weight units (0: one step of the weight digits).
      {"Comm", "Preset#1", "", "cCPreset1"},
      {"Comm", "Preset#2", "", "cCPreset2"},
      {"Comm", "Preset#3", "", "cCPreset3"},
      {"Comm", "Preset#4", "", "cCPreset4"},
      {"Comm", "Stable#1", "1", "cCStable1"},
      {"Comm", "Stable#2", "1", "cCStable2"},
      {"Comm", "Stable#3", "1", "cCStable3"},
      {"Comm", "Stable#4", "1", "cCStable4"},
      {"Comm", "Tolerance#1", "0", "cCTol1"},
      {"Comm", "Tolerance#2", "0", "cCTol2"},
      {"Comm", "Tolerance#3", "0", "cCTol3"},
      {"Comm", "Tolerance#4", "0", "cCTol4"},
      // [Assign]: captions chosen by the user.
      {"Assign", "Table", "Group", "cTable"},
      {"Assign", "Remark#1", "Refer", "cRmk1"},
      {"Assign", "Remark#2", "Quantity", "cRmk2"},
      {"Assign", "Remark#3", "Remark", "cRmk3"},
      // [Misc]: switches.
      {"Misc", "Method", "1", "cMethod"},
      {"Misc", "Sound", "Y", "cSound"},
      {"Misc", "Audit", "N", "cAuditR"},
      {"Misc", "Printer", "Y", "cPrinter"},
      {"Misc", "Barcode", "0", "cBarcode"},
      {"Misc", "Factor", "1", "cFactor"},
      {"Misc", "PrnFac", "2.0", "cPrnFac"},
      {"Misc", "PageL", "45", "cPageL"},
      {"Misc", "Default", "1", "cDefault"},
      // [Font]: faces, widths and heights, pens.
      {"Font", "Font0", "MS Sans Serif", "cFont0"},
      {"Font", "Width0", "7", "cWidth0"},
      {"Font", "Height0", "10", "cHeight0"},
      {"Font", "Font1", "EucrosiaUPC", "cFont1"},
      {"Font", "Width1", "0", "cWidth1"},
      {"Font", "Height1", "-10", "cHeight1"},
      {"Font", "Font2", "EucrosiaUPC", "cFont2"},
      {"Font", "Width2", "0", "cWidth2"},
      {"Font", "Height2", "-10", "cHeight2"},
      {"Font", "Font3", "EucrosiaUPC", "cFont3"},
      {"Font", "Width3", "0", "cWidth3"},
      {"Font", "Height3", "-10", "cHeight3"},
      {"Font", "Font4", "EucrosiaUPC", "cFont4"},
      {"Font", "Width4", "8", "cWidth4"},
      {"Font", "Height4", "30", "cHeight4"},
      {"Font", "Font5", "EucrosiaUPC", "cFont5"},
      {"Font", "Width5", "16", "cWidth5"},
      {"Font", "Height5", "50", "cHeight5"},
      {"Font", "Font6", "EucrosiaUPC", "cFont6"},
      {"Font", "Width6", "24", "cWidth6"},
      {"Font", "Height6", "80", "cHeight6"},
      {"Font", "Pen1", "1", "cPen1"},
      {"Font", "Pen2", "3", "cPen2"},
      {"Font", "Pen3", "6", "cPen3"},
      {"Font", "Ratio", "1", "nFontRatio"},
      // [Page]: report margins in inches.
      {"Page", "Top", "0.2", "tMargin"},
      {"Page", "Bottom", "1.0", "bMargin"},
      {"Page", "Left", "0.2", "lMargin"},
      {"Page", "Right", "0.2", "rMargin"},
      // [Condition]: expressions of the recording rules; empty switches a rule off.
      {"Condition", "Value1", "", "cPVar1"},
      {"Condition", "Value2", "", "cPVar2"},
      {"Condition", "Value3", "", "cPVar3"},
      {"Condition", "Remark1", "", "cCond1"},
      {"Condition", "Remark2", "", "cCond2"},
      {"Condition", "Remark3", "", "cCond3"},
      {"Condition", "Checker", "", "cCond7"},
      {"Condition", "Minimum", "", "cCond8"},
      {"Condition", "Maximum", "", "cCond9"},
      {"Condition", "Message", "", "cCond10"},
      {"Condition", "Valid", "123456", "cCondV"},
      {"Condition", "Tare", "", "cMTare"},
  };
  return keys;
}

std::string settingsFileName(std::string_view firstArg) {
  if (firstArg.empty()) return ".\\KALMO.INI";
  std::string name(firstArg);
  if (name.find('.') == std::string::npos) name += ".ini";
  return name;
}

void CHKFONT() {
  xb::Publics& p = xb::publics();
  for (int n = 1; n <= 6; ++n) {
    std::string var = "cHeight" + std::to_string(n);
    double least = n <= 3 ? 16 : 30;
    if (std::fabs(xb::readNumber(p.text(var))) < least)
      p.setText(var, n <= 3 ? "-16" : "-30");
  }
}

namespace {

// Why a settings file cannot be used; throws.
[[noreturn]] void refuse(const TIni& ini, const std::string& file) {
  const std::string shown = file + " (" + ini.path() + ")";
  switch (ini.state()) {
    case TIni::State::Missing:
      throw xb::Error(xb::EG_OPEN, "Settings file not found", shown, "BASE", 0, ENOENT);
    case TIni::State::NotFile: {
      std::error_code ec;
      const bool folder = std::filesystem::is_directory(ini.path(), ec);
      throw xb::Error(xb::EG_OPEN, folder ? "Settings file is a folder" : "Settings file is not a regular file",
                      shown);
    }
    case TIni::State::TooLarge:
      throw xb::Error(xb::EG_READ,
                      "Settings file larger than " + std::to_string(kMaxSettingsFile / 1024) + " KB", shown);
    default:
      throw xb::Error(xb::EG_READ, std::string("Settings file cannot be read: ") + std::strerror(ini.osError()),
                      shown, "BASE", 0, ini.osError());
  }
}

}  // namespace

std::string loadSettings(std::string_view firstArg, bool readOnly) {
  xb::Publics& p = xb::publics();
  std::string file = settingsFileName(firstArg);
  TIni ini(file);
  const TIni::State state = ini.state();
  if (state != TIni::State::Ok && (readOnly || state != TIni::State::Missing)) refuse(ini, file);
  p.setText("varFile", file);
  // Every key is read from the one reading of the file; the keys to write
  // back (missing, or equal to their default) go into the file in one write.
  std::vector<TIni::Entry> writeBack;
  for (const SettingKey& k : settingKeys()) {
    const xb::Bytes def = xb::rtrim(xb::fromUtf8(k.defaultValue));
    const std::optional<xb::Bytes> read = ini.Read(k.section, k.key);
    const xb::Bytes value = read ? *read : def;
    if (value == def) writeBack.push_back({k.section, k.key, def});
    p.setText(k.variable, value);
  }
  // A file that cannot be written leaves the defaults in use, unreported.
  if (!readOnly) ini.Set(writeBack);

  CHKFONT();

  double ratio = std::fabs(xb::readNumber(p.text("nFontRatio")));
  p.setNumber("nFontRatio", ratio > 2 ? 2 : ratio < 1 ? 1 : ratio);
  double prnFac = xb::readNumber(p.text("cPrnFac"));
  p.setNumber("cPrnFac", prnFac < 1 ? 1 : prnFac);
  for (const char* var : {"cIOAddr", "cIOAdd1", "cIOAdd2", "cIOAdd3", "cIOAdd4", "cBarcode", "nInterv"})
    p.setNumber(var, xb::readNumber(p.text(var)));

  // Variables that exist before the login and before the first weighing.
  p.setText("cUser", "");
  p.setText("cTrustee", xb::Bytes(20, ' '));
  for (const char* var : {"cVar1", "cVar2", "cVar3"}) p.setNumber(var, 0);
  return file;
}

std::string bitmapFolder() { return xb::alltrim(xb::publics().text("cDrv1")) + "bitmaps\\"; }

}  // namespace config
