#pragma once
// The picture files beside an open one, as Next Picture and Previous Picture walk them: the
// files of its folder with an extension the format table reads, in natural order (digits
// compared as numbers, letters without regard to case).

#include <QString>
#include <QStringList>

// The paths of the picture files in `path`'s folder, in natural order.
QStringList PicturesBeside(const QString& path);

// Where `path` stands among `pictures`: its index from 0 and their count; index -1 when it is
// not one of them.
struct FolderPlace {
  int index = -1;
  int count = 0;
};
FolderPlace PlaceAmong(const QStringList& pictures, const QString& path);

// The picture `step` places after `path` (before it for a negative step) in natural order,
// whether or not `path` is one of them; empty past either end.
QString PictureAfter(const QStringList& pictures, const QString& path, int step);
