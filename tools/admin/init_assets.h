#pragma once
// Installation data that `kalmo-admin init` generates: the main picture, the
// button and dialog bitmaps and the numbered sounds. Drawn with QPainter, so a
// QGuiApplication (the offscreen platform will do) must exist for the texts.
#include <string>
#include <vector>

namespace admin {

// The two click areas of the 600x400 main picture (pixels, bounds included):
// the weighing picture and the report picture lie inside them.
struct Area {
  int left, top, right, bottom;
};
inline constexpr Area kWeighingArea{76, 169, 218, 318};
inline constexpr Area kReportArea{479, 323, 572, 384};

// Each writes a Windows bitmap; false when the file cannot be written.
bool writeMainPicture(const std::string& path);
bool writeWelcomePicture(const std::string& path);
bool writeGoodbyePicture(const std::string& path);
// One of the named button bitmaps ("Process.bmp", "door.bmp", ...).
bool writeButtonBitmap(const std::string& path, const std::string& name);
// The names of the button and image-button bitmaps the program shows.
const std::vector<std::string>& buttonBitmapNames();

// A short 16-bit mono PCM wave file, distinct for each cue number (1 to 12;
// 0 gives the login chime loop1.wav).
bool writeCueSound(const std::string& path, int cue);

// The demo ticket layouts "ticket.txt" and "Ticket.Bar" in `folder` (ending
// with a separator); false when they cannot be written.
bool writeTicketLayouts(const std::string& folder);
// The [Font] section of the ticket fonts the demo layouts are drawn for.
const char* ticketFontSettings();

}  // namespace admin
