#include "platform/ui/ImageFormatsWarmUp.h"

#include <QImageReader>

ImageFormatsWarmUp::ImageFormatsWarmUp()
    : m_thread([] {
          // Asking for the readable formats loads each plugin once; the loader hands the
          // plugins to the main thread and guards them with its own lock.
          (void)QImageReader::supportedImageFormats();
      }) {}

ImageFormatsWarmUp::~ImageFormatsWarmUp() {
    if (m_thread.joinable())
        m_thread.join();
}
