#ifndef PNG_READING_H
#define PNG_READING_H

// PNG pictures read by Qt's own PNG reader, and by nothing else.
//
// Qt reads a picture named *.png with its built-in reader, but only after
// it has loaded and set up every image format plug-in installed (GIF,
// JPEG, TIFF, WebP, MNG, SVG and more, with their libraries) to ask each
// whether it would rather read it. The window's icons and style sheets name
// only PNG pictures before the first page is shown, so that cost the
// program some hundreds of kilobytes of memory for nothing.
//
// This plug-in, built into the program, claims the "png" suffix; Qt then
// asks it alone, and it hands the reading to Qt's built-in PNG reader (the
// same pixels as before). Other formats are found as before, the first time
// one is read (the file menu's drawing), and so is a file named *.png that
// does not start as a PNG picture: Qt then tries it by its contents.

#include <QImageIOPlugin>

class PngReadingPlugin : public QImageIOPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QImageIOHandlerFactoryInterface" FILE "png_reading.json")

public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override;
    QImageIOHandler *create(QIODevice *device, const QByteArray &format = QByteArray()) const override;
};

#endif // PNG_READING_H
