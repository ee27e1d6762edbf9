/*
 * Writes and reads pictures as PNG through libpng, with each pixel a 32-bit value whose bits
 * 16-23, 8-15 and 0-7 hold red, green and blue. WritePngFile packs the pixels into RGB rows,
 * WriteRows encodes them into a ".part" file, and that file is renamed over the path only when
 * writing and closing both succeeded. ReadPngFile reads the whole file, bounded by
 * kMaxPictureFileBytes, and DecodePng decodes it from memory, turning every PNG form into 8-bit
 * RGB. Both directions send libpng errors to OnPngError, which records the message and jumps back
 * to the caller's setjmp.
 */
#include "platform/png.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/files.h"

namespace os {
namespace {

// libpng reports errors by longjmp; nothing here holds an object with a
// destructor across the calls that may jump.
void OnPngError(png_structp png, png_const_charp message) {
  // The error pointer is the caller's string, given when the struct was made; the longjmp lands in
  // WriteRows or DecodePng, so this never returns.
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  if (error) *error = message ? message : "PNG error";
  png_longjmp(png, 1);
}
// Warnings are dropped: only errors stop the work.
void OnPngWarning(png_structp, png_const_charp) {}

bool WriteRows(FILE* file, const std::vector<png_byte>& rgb, int width, int height) {
  std::string error;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, &OnPngError, &OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<png_bytep>(rgb.data()) + size_t(y) * width * 3;
  // A nonzero return means OnPngError jumped here; the file stays open for WritePngFile to close.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePngFile(std::string_view path, const uint32_t* pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0 || width > 65535 || height > 65535) return false;
  // For example, 0x00FF8000 becomes the bytes 255, 128, 0; the top byte is ignored.
  std::vector<png_byte> rgb(size_t(width) * height * 3);
  for (size_t i = 0; i < size_t(width) * height; ++i) {
    rgb[i * 3] = png_byte(pixels[i] >> 16);
    rgb[i * 3 + 1] = png_byte(pixels[i] >> 8);
    rgb[i * 3 + 2] = png_byte(pixels[i]);
  }
  // Written beside the file and renamed over it when complete.
  const std::string temp = std::string(path) + ".part";
  FILE* file = OpenFile(temp, "wb");
  if (!file) return false;
  const bool written = WriteRows(file, rgb, width, height);
  const bool closed = std::fclose(file) == 0;
  // A close that fails after a good write also counts as failure, and the partial file is removed,
  // so the path is left untouched.
  if (!written || !closed || !RenameFile(temp, path)) {
    DeleteFile(temp);
    return false;
  }
  return true;
}

namespace {

struct MemoryInput {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* in = static_cast<MemoryInput*>(png_get_io_ptr(png));
  // pos never passes size, so the subtraction cannot wrap; asking for more than remains jumps back
  // to DecodePng with "cut short".
  if (count > in->size - in->pos) png_error(png, "cut short");
  std::memcpy(out, in->data + in->pos, count);
  in->pos += count;
}

}  // namespace

bool DecodePng(const uint8_t* bytes, size_t size, std::vector<uint32_t>& pixels, int* width, int* height,
               std::string* error) {
  std::string reason;
  MemoryInput in{bytes, size, 0};
  // The signature is checked first, so that a file that is not a PNG is told apart from a damaged
  // one.
  if (!bytes || size < 8 || png_sig_cmp(bytes, 0, 8) != 0) {
    if (error) *error = "not a PNG file";
    return false;
  }
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reason, &OnPngError, &OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    if (png) png_destroy_read_struct(&png, nullptr, nullptr);
    if (error) *error = "out of memory";
    return false;
  }
  std::vector<png_byte> data;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    if (error) *error = reason.empty() ? "damaged" : reason;
    return false;
  }
  png_set_read_fn(png, &in, &ReadFromMemory);
  // Oversized sides, and chunks over 8 MiB, are refused inside png_read_info, before any pixel
  // buffer is sized.
  png_set_user_limits(png, kPngMaxSide, kPngMaxSide);
  png_set_chunk_malloc_max(png, 8u << 20);
  png_read_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Every form becomes 8-bit RGB.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  // After these transforms each pixel is three bytes, so a row must be exactly w*3 bytes; any
  // other size ends in the error jump.
  if (rowBytes != size_t(w) * 3) png_error(png, "unexpected row layout");
  data.resize(rowBytes * h);
  rows.resize(h);
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = data.data() + size_t(y) * rowBytes;
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  pixels.resize(size_t(w) * h);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = uint32_t(data[i * 3]) << 16 | uint32_t(data[i * 3 + 1]) << 8 | data[i * 3 + 2];
  if (width) *width = int(w);
  if (height) *height = int(h);
  return true;
}

bool ReadPngFile(std::string_view path, std::vector<uint32_t>& pixels, int* width, int* height, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxPictureFileBytes, error)) {
    return false;
  }
  return DecodePng(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), pixels, width, height, error);
}

}  // namespace os
