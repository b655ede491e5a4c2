/*
 * Checks TRxGIFAnimator against the about-box GIF: nine frames of 300 by 124, the first held 800
 * and the rest 100, wrapping back to frame 0, animation keeping its frame when toggled, and
 * rejection of data that is not a GIF. A last test checks that TImageList draws each added image
 * onto a canvas the list's size with a transparent background. Each test calls EnsureQt and makes
 * its own form as owner.
 */
#include "AboutPicture.h"
#include "Forms.h"
#include "GIFAnimator.h"
#include "ImgList.h"

#include <QImage>
#include <gtest/gtest.h>

TEST(AboutPicture, NineFramesOf300By124WithTheirDelays)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* gif = new TRxGIFAnimator(form.get());
    gif->SetParent(form.get());
    gif->SetGIF(AboutPictureGif());
    EXPECT_EQ(gif->FrameCount(), 9);
    EXPECT_EQ(gif->FrameIndex(), 0);
    // Only the first frame has the 800 delay; every later frame is checked for 100 inside the
    // loop.
    EXPECT_EQ(gif->FrameDelay(), 800);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(gif->FrameIndex(), i);
        if (i > 0) {
            EXPECT_EQ(gif->FrameDelay(), 100) << i;
        }
        // The ninth step wraps the index from 8 back to 0.
        gif->NextFrame();
    }
    EXPECT_EQ(gif->FrameIndex(), 0);   // back to the start
    QImage first = QImage::fromData(AboutPictureGif(), "gif");
    EXPECT_EQ(first.size(), QSize(300, 124));
}

TEST(AboutPicture, AnimationStartsOnTheFirstFrameWithItsOwnDelay)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* gif = new TRxGIFAnimator(form.get());
    gif->SetParent(form.get());
    gif->SetGIF(AboutPictureGif());
    gif->SetAnimate(true);
    EXPECT_EQ(gif->FrameIndex(), 0);
    EXPECT_EQ(gif->FrameDelay(), 800);
    // Switched off and on again it goes on from the frame it stands on.
    gif->NextFrame();
    // Stopping and restarting the animation keeps the current frame instead of rewinding to 0.
    gif->SetAnimate(false);
    gif->SetAnimate(true);
    EXPECT_EQ(gif->FrameIndex(), 1);
    // Animated before the picture is given, it starts on the picture's first frame too.
    auto* early = new TRxGIFAnimator(form.get());
    // Never parented; animation switched on before any picture still begins at frame 0 once SetGIF
    // is called.
    early->SetAnimate(true);
    early->SetGIF(AboutPictureGif());
    EXPECT_EQ(early->FrameIndex(), 0);
}

TEST(AboutPicture, NoGifIsRefused)
{
    Application->EnsureQt();
    TOwnedPtr<TForm> form(new TForm(nullptr));
    auto* gif = new TRxGIFAnimator(form.get());
    // Bad data throws and leaves the animator with no frames.
    EXPECT_THROW(gif->SetGIF(QByteArray("not a picture")), EInvalidOperation);
    EXPECT_EQ(gif->FrameCount(), 0);
}

TEST(ImageList, DrawnImagesKeepTheListSize)
{
    Application->EnsureQt();
    TImageList list(nullptr);
    // The callback draws on a canvas of the list's size, and AddDrawn returns the new image's
    // index.
    int index = list.AddDrawn([](TCanvas& c) {
        c.Brush().SetColor(clRed);
        c.Pen().SetColor(clRed);
        c.Ellipse(2, 2, 14, 14);
    });
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.Image(0).size(), QSize(16, 16));
    EXPECT_EQ(QColor(list.Image(0).pixel(8, 8)).red(), 255);
    // The corner lies outside the ellipse and stays fully transparent.
    EXPECT_EQ(qAlpha(list.Image(0).pixel(0, 0)), 0);
    // Only one image was added, so index 1 throws.
    EXPECT_THROW(list.Image(1), EListError);
}
