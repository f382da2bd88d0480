/*
 * Both calls report failure at once, touching neither file nor colour.
 */
#include "gif/Gif.h"

BitmapPtr LoadGif(const std::string&, ColorRef*) { return nullptr; }
int SaveGif(const std::string&, const Bitmap&, ColorRef) { return 0; }
