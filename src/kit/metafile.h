#pragma once
// Windows metafiles played with QPainter: placeable Windows metafiles (WMF)
// and enhanced metafiles (EMF), told apart by their content. A metafile is
// drawn with its own coordinates as device pixels (one logical unit per
// printer pixel), moved by its window origin.
//
// Played: lines and current position, rectangles (square and rounded),
// ellipses, polygons, polylines and poly-polygons, solid, hollow and hatched
// brushes, solid, dashed and null pens of any width, stock objects, text
// output (WMF text in the code page of its font's character set, Windows-874
// for Thai; EMF text in UTF-16) with colour, alignment and background mode,
// and the object table. Skipped: bitmaps, regions and clipping, paths and
// Bezier curves, arcs, raster operations, mapping modes and transforms, EMF+
// comments.
#include <QByteArray>

class QPainter;

namespace kit {

enum class MetafileKind { None, Wmf, Emf };

// What the bytes hold: a placeable (or plain) WMF, an EMF, or neither.
MetafileKind metafileKind(const QByteArray& data);

// Plays the metafile onto p (its state is saved and restored). False when
// the bytes are not a metafile; a damaged record ends the play early.
bool playMetafile(const QByteArray& data, QPainter& p);

}  // namespace kit
