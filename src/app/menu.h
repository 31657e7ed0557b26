#pragma once
// What the main window offers: its menu bar, its button bar and the click
// areas of its picture, each a table of entries with their rights guards. A
// function joins the main window by a row in menuTable(), buttonTable() or
// pictureAreas() (menu.cpp).
//
// Guards (positions of cTrustee):
//  - enabled with a right: the menu entry is enabled only with it; applied
//    when the menu is built and again whenever the rights editor changes the
//    logged-in user's own rights (oMenu01..oMenu06 are those entries);
//  - refusal on use: the entry, button or area stays usable and refuses
//    without the right ("คุณไม่มีอำนาจในหัวข้อนี้"), read at the moment of use.
#include <functional>
#include <string>
#include <vector>

#include "kit/mainwindow.h"

namespace app {

// A click area of the 600x400 main picture, in picture pixels, bounds included.
struct PictureArea {
  int left, top, right, bottom;
  std::function<void()> action;
  int refuseWithout = 0;  // rights position, 0 for none
};

// The program's tables. closeMainWindow is what the exit entry and the exit
// button do (the exit question follows from the window). Captions built from
// settings are read when the table is made.
std::vector<kit::MenuItem> menuTable(std::function<void()> closeMainWindow);
std::vector<kit::BarButton> buttonTable(std::function<void()> closeMainWindow);
std::vector<PictureArea> pictureAreas();

// An action under the refusal-on-use guard of position `right`.
std::function<void()> guarded(std::function<void()> action, int right);
// A menu entry enabled only with position n (1..6), named oMenu0n.
kit::MenuItem enabledWith(int n, kit::MenuItem item);

// BUILDMENU: puts the menu table on the main window, applies the rights and
// lets the rights editor apply them again.
void BUILDMENU(kit::MainWindow& window, std::vector<kit::MenuItem> table);
// The entry oMenu0n of the window's menu (nullptr when it is not there).
QAction* menuEntry(const kit::MainWindow& window, int n);

// MAPSEL: a click at (row, column) of the main picture runs the area it falls
// in, under its guard; a click outside every area does nothing.
void MAPSEL(const std::vector<PictureArea>& areas, int row, int col);

// Where start-up places the main picture and the credit caption, relative to
// the window's client area, on a screen of w x h pixels (fractions dropped).
struct Placement {
  int pictureTop, pictureLeft, captionTop, captionLeft;
};
Placement placeMainPicture(int screenWidth, int screenHeight);

}  // namespace app
