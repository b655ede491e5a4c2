#pragma once
// The About box's animated picture, drawn for this program at build time.

#include <QByteArray>

QByteArray AboutPictureGif();
