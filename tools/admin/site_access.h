#pragma once
// Commands that only read a site (report, ticket --pdf) must also run for an
// account that may read the site but not write it, such as the account a
// timer mails reports from. For such an account the command opens what it
// reads read-only and keeps its work tables in a private temporary folder,
// removed when the command ends: the site is not written at all.
#include <fcntl.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <memory>
#include <string>

#include "data/access.h"
#include "xbase/os.h"
#include "xbase/publics.h"
#include "xbase/text.h"

namespace admin {

class SiteAccess {
 public:
  // After the settings are loaded (the folders are known).
  void apply() {
    const std::string tables = folder("cDrv1");
    readOnly_ = !writable(tables) || !writable(xb::resolvePath(tables + "WDATA.DBF"));
    data::setSharedOpensReadOnly(readOnly_);
    if (!readOnly_ && writable(folder("cDrv4"))) return;
    work_ = std::make_unique<QTemporaryDir>();
    if (!work_->isValid()) return;  // the site's work folder stays; its opens will say why
    privateWork_ = true;
    xb::publics().setText("cDrv4", xb::fromUtf8(work_->path().toStdString() + "/"));
  }
  ~SiteAccess() { data::setSharedOpensReadOnly(false); }

  bool readOnly() const { return readOnly_; }
  bool privateWork() const { return privateWork_; }

 private:
  static std::string folder(const char* var) {
    return xb::toUtf8(xb::alltrim(xb::publics().text(var)));
  }
  static bool writable(const std::string& path) {
    const std::string p = xb::resolvePath(path);
    return ::faccessat(AT_FDCWD, p.c_str(), W_OK, AT_EACCESS) == 0;
  }
  bool readOnly_ = false;
  bool privateWork_ = false;
  std::unique_ptr<QTemporaryDir> work_;
};

}  // namespace admin
