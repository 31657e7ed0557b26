#pragma once
// AUDITLIST: the audit viewer. A browse of the audit table in date and time
// order with the buttons "&บนสุด", "&ล่างสุด", "&พิมพ์", "&สำเนา", "&ลบ",
// "&ออก", "&ค้นหา" and the search field. Records cannot be changed here.
#include <string>

#include "xbase/text.h"
#include "xbase/workarea.h"

namespace kit {
class Browse;
class Dialog;
}  // namespace kit

namespace audit {

// Opens the audit table shared, shows the viewer on its first record and
// closes the table when the viewer closes. When the table cannot be opened
// (OPEN has said why) all tables are closed and nothing is shown.
void AUDITLIST();
void AUDITLIST(xb::WorkAreas& ws);

// The viewer's operations on its browse (the browse shows the audit table).
void AUDITFIND(xb::WorkAreas& ws, kit::Browse& browse, const xb::Bytes& text);
void AUDITSAVE(xb::WorkAreas& ws, kit::Browse& browse);
void AUDITDEL(xb::WorkAreas& ws, kit::Browse& browse);

// The viewer's dialog while it is shown (tests), else nullptr.
kit::Dialog* openViewer();

}  // namespace audit
