/*
 * Wraps decoded BGR bytes in an image header without copying them, and turns images by right
 * angles.
 */
#include "picture_image.h"

cv::Mat pictureImage(const BgrPicture& picture)
{
    return cv::Mat(picture.height, picture.width, CV_8UC3, const_cast<uint8_t*>(picture.data),
                   static_cast<size_t>(picture.step));
}

void turnAsCaptured(const cv::Mat& image, int rotation, cv::Mat& turned)
{
    switch (rotation) {
    case 90:
        cv::rotate(image, turned, cv::ROTATE_90_CLOCKWISE);
        break;
    case 180:
        cv::rotate(image, turned, cv::ROTATE_180);
        break;
    case 270:
        cv::rotate(image, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
        break;
    default:
        // When both names are one object it already holds the unturned result, so nothing is
        // copied.
        if (&turned != &image)
            image.copyTo(turned);
    }
}
