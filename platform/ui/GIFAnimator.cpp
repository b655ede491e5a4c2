/*
 * Plays a GIF held in memory. SetGIF first checks the bytes with a movie over a buffer it owns,
 * then reads each frame's stored delay with a separate image reader. Only after both succeed does
 * it replace the movie, buffer, delays and bytes together, so a failed load leaves the old picture
 * playing. Frame changes of the movie repaint the control; Animate pauses or resumes it, NextFrame
 * steps it by hand, and Paint draws whatever frame the movie holds, stretched or centred.
 */
#include "GIFAnimator.h"

#include "Forms.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMovie>
#include <QPainter>

TRxGIFAnimator::TRxGIFAnimator(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 100, 100); }

TRxGIFAnimator::~TRxGIFAnimator()
{
    // Stops playback before the members go, so no further frame change reaches the control while
    // it is destroyed.
    if (FMovie) FMovie->stop();
}

void TRxGIFAnimator::SetGIF(const QByteArray& data)
{
    Application->EnsureQt();
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    auto movie = std::make_unique<QMovie>(buffer.get(), QByteArray("gif"));
    movie->setCacheMode(QMovie::CacheAll);
    // Started and paused on the first frame: a movie that starts from its stopped state would
    // read on to the second frame, and the first one's delay would never show.
    if (movie->isValid()) movie->start();
    // A movie that started but is not on frame 0 is refused too; the throw leaves the present
    // picture untouched, since nothing has been assigned yet.
    if (!movie->isValid() || movie->currentFrameNumber() != 0) throw EInvalidOperation("The picture is no readable GIF");
    movie->setPaused(true);
    // The delays as the file stores them, one per frame.
    std::vector<int> delays;
    {
        // A second buffer over the same bytes, so probing does not move the read position of the
        // buffer the movie reads.
        QBuffer probe;
        probe.setData(data);
        probe.open(QIODevice::ReadOnly);
        QImageReader reader(&probe, "gif");
        while (reader.canRead()) {
            // Stops at the first frame that fails to decode, so FDelays may hold fewer entries
            // than the movie has frames; FrameDelay then gives 0 for the rest.
            if (reader.read().isNull()) break;
            delays.push_back(reader.nextImageDelay());
        }
    }
    if (FMovie) FMovie->stop();
    FDelays = std::move(delays);
    // The old movie is released here while the old buffer it reads still exists; that buffer is
    // replaced only on the next line.
    FMovie = std::move(movie);
    FBuffer = std::move(buffer);
    FData = data;
    TRxGIFAnimator* self = this;
    // The connection has the movie as its context, so it ends when this movie is replaced or
    // destroyed.
    QObject::connect(FMovie.get(), &QMovie::frameChanged, FMovie.get(), [self](int) { self->Invalidate(); });
    if (FAnimate) FMovie->setPaused(false);
    Invalidate();
}

void TRxGIFAnimator::LoadFromFile(const AnsiString& fileName)
{
    QFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::ReadOnly)) throw EFOpenError("Cannot open file " + fileName);
    SetGIF(file.readAll());
}

void TRxGIFAnimator::SetAnimate(bool on)
{
    FAnimate = on;
    if (!FMovie) return;
    FMovie->setPaused(!on);
}

int TRxGIFAnimator::FrameCount() const { return FMovie ? FMovie->frameCount() : 0; }
int TRxGIFAnimator::FrameIndex() const { return FMovie ? FMovie->currentFrameNumber() : -1; }
int TRxGIFAnimator::FrameDelay() const
{
    int i = FrameIndex();
    return i >= 0 && i < int(FDelays.size()) ? FDelays[size_t(i)] : 0;
}

void TRxGIFAnimator::NextFrame()
{
    if (!FMovie) return;
    // At the last frame the jump fails and playback wraps to frame 0.
    if (!FMovie->jumpToNextFrame()) FMovie->jumpToFrame(0);
    Invalidate();
}

void TRxGIFAnimator::Paint()
{
    if (!FMovie) return;
    QPainter* p = Canvas().Painter();
    if (!p) return;
    QImage frame = FMovie->currentImage();
    // Centred without scaling: a 60-pixel frame in a 100-pixel control starts at x = 20; a frame
    // larger than the control gets a negative offset and is clipped on both sides.
    if (FStretch) p->drawImage(QRect(0, 0, Width(), Height()), frame);
    else p->drawImage(QPoint((Width() - frame.width()) / 2, (Height() - frame.height()) / 2), frame);
}
