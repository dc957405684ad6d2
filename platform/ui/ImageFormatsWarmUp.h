#pragma once
// Loads the image-format plugins on a thread of its own while the windows are being made.
// The first picture read makes the image reader load every format plugin (and the libraries
// behind them); done here, that work overlaps the making of the windows instead of holding up
// the first window drawn.

#include <thread>

class ImageFormatsWarmUp {
public:
    ImageFormatsWarmUp();
    ~ImageFormatsWarmUp(); // waits for the thread, so nothing is left loading at exit
    ImageFormatsWarmUp(const ImageFormatsWarmUp&) = delete;
    ImageFormatsWarmUp& operator=(const ImageFormatsWarmUp&) = delete;

private:
    std::thread m_thread;
};
