#pragma once
// HEIC pictures to baseline JPEG files for the media previews: decoded by libheif with the
// picture's rotation, mirroring and cropping applied, written by libjpeg with the EXIF block
// (orientation reset to 1, size tags set to the written size), the XMP packet and the ICC profile.
// Diagnostics go to the standard error stream only.

#include <libheif/heif.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// 0 the JPEG was written; 1 a bad output name or an input libheif cannot use; 10 the input
// cannot be opened; -1 the writer failed. No output file is left behind on failure.
int ConvertHeicToJpeg(const char* heicPath, const char* jpegPath);

class Encoder {
public:
    virtual ~Encoder() = default;
    virtual heif_colorspace PreferredColorspace(bool hasAlpha) const = 0;
    virtual heif_chroma PreferredChroma(bool hasAlpha, int lumaBitDepth) const = 0;
    virtual void AdjustDecodingOptions(const heif_image_handle* handle,
                                       heif_decoding_options* options) const = 0;
    virtual bool Encode(const heif_image_handle* handle, const heif_image* image,
                        const char* path) = 0;
};

class JpegEncoder : public Encoder {
public:
    explicit JpegEncoder(int quality);
    ~JpegEncoder() override = default;
    heif_colorspace PreferredColorspace(bool hasAlpha) const override;
    heif_chroma PreferredChroma(bool hasAlpha, int lumaBitDepth) const override;
    void AdjustDecodingOptions(const heif_image_handle* handle,
                               heif_decoding_options* options) const override;
    bool Encode(const heif_image_handle* handle, const heif_image* image, const char* path) override;

    static constexpr int kDefaultQuality = 90;

private:
    int m_quality;
};

// Metadata of an image handle.
bool HasExifBlock(const heif_image_handle* handle);
// The first EXIF block, allocated with malloc (the caller frees it); null when there is none.
uint8_t* GetExifBlock(const heif_image_handle* handle, size_t* size);
std::vector<uint8_t> GetXmpBlock(const heif_image_handle* handle);

