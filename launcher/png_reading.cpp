/*
 * Claims the png format with a handler that passes size, scaling and decoding on to an inner
 * QImageReader over the same device. That reader searches the plug-ins as well, so a thread-local
 * flag makes this one decline while the search runs. Without the flag the inner reader would get
 * this handler again and recurse without end.
 */
#include "png_reading.h"

#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QSize>
#include <QVariant>

#include <memory>

namespace {

// Set while a reader of this thread looks for Qt's built-in PNG handler:
// the plug-in then declines, and Qt takes its own.
thread_local bool findingBuiltIn = false;

const char pngSignature[] = "\x89PNG\r\n\x1a\n";

// Peeks rather than reads, so the signature is still in the device for the decoder.
bool startsAsPng(QIODevice *device)
{
    return device && device->isReadable() && device->peek(8) == QByteArray(pngSignature, 8);
}

// Hands every question to a reader that has Qt's built-in PNG handler.
class BuiltInPngHandler : public QImageIOHandler
{
public:
    bool canRead() const override
    {
        if (!startsAsPng(device()))
            return false;
        setFormat("png");
        return true;
    }

    bool read(QImage *image) override
    {
        return builtIn().read(image);
    }

    bool supportsOption(ImageOption option) const override
    {
        return option == Size || option == ImageFormat || option == ScaledSize;
    }

    QVariant option(ImageOption option) const override
    {
        if (option == Size)
            return builtIn().size();
        if (option == ImageFormat)
            return int(builtIn().imageFormat());
        if (option == ScaledSize)
            return builtIn().scaledSize();
        return QVariant();
    }

    void setOption(ImageOption option, const QVariant &value) override
    {
        if (option == ScaledSize)
            builtIn().setScaledSize(value.toSize());
    }

private:
    QImageReader &builtIn() const
    {
        // Made on first use, since create() sets the device only after construction; later calls
        // share it, so a scaled size set earlier still holds in read().
        if (!reader) {
            reader.reset(new QImageReader(device(), "png"));
            reader->setAutoDetectImageFormat(false);
            // The handler is chosen here, once.
            findingBuiltIn = true;
            reader->canRead();
            findingBuiltIn = false;
        }
        return *reader;
    }

    mutable std::unique_ptr<QImageReader> reader;
};

} // namespace

QImageIOPlugin::Capabilities PngReadingPlugin::capabilities(QIODevice *, const QByteArray &format) const
{
    // An empty format, which Qt passes when it goes by contents, is declined as well.
    if (findingBuiltIn || format != "png")
        return {};
    return CanRead;
}

QImageIOHandler *PngReadingPlugin::create(QIODevice *device, const QByteArray &format) const
{
    auto *handler = new BuiltInPngHandler;
    handler->setDevice(device);
    handler->setFormat(format);
    return handler;
}
