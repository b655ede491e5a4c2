#pragma once
// The viewer's pictures, drawn for this program: message-type images, tree node images, the
// key-mark image and the About box's close glyphs.

#include "ImgList.h"

#include <QImage>

// Four 16 by 16 images, one per message type: General, Information, Warning, Error.
void AddMessageTypeImages(TImageList& list);
// Seven 16 by 16 images: 0 unused, 1 leaf, 2 branch, 3 to 6 the message types.
void AddTreeImages(TImageList& list);
// One 16 by 16 image: the key mark of a source line.
void AddKeyMarkImage(TImageList& list);
// Two glyphs side by side, normal and disabled, for a close button.
QImage CloseGlyphs();
