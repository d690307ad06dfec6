/*
 * Binds the builder to the main window it is given; the commands have empty bodies, so isRunning()
 * stays false.
 */
#include "ThumbnailBuilder.h"

#include "frmMain.h"

namespace mf {

ThumbnailBuilder::ThumbnailBuilder(frmMain& main) : main_(main) {}
ThumbnailBuilder::~ThumbnailBuilder() = default;

void ThumbnailBuilder::AddThumbnailsCommand() {}
void ThumbnailBuilder::StopCommand() {}
void ThumbnailBuilder::AddFiles() {}
void ThumbnailBuilder::cancel() {}

}  // namespace mf
