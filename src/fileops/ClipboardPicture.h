#pragma once

class QMimeData;

namespace mf {

class Picture;

// The clipboard data for a decoded picture: an image every program can paste,
// and for a metafile also the file's own bytes under its own type. Null for an
// empty picture.
QMimeData* clipboardDataFor(const Picture& picture);

} // namespace mf
