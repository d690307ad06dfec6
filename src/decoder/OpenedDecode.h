#pragma once

#include "decoder/Decoder.h"

class QFile;

namespace mf {

// Decode's work on a file already opened through native::openForRead, read
// from its start: to requestedSize (empty: natural) and, where fitBox is not
// empty, fitted inside it (a format decoded whole is fitted by its worker).
DecodeResult DecodeOpened(QFile& file, const QSize& requestedSize, const QSize& fitBox);

} // namespace mf
