// Carousel modules built from a folder: a file is one module as it stands, a folder one
// multipart/mixed module of its files (each part with its Content-Type and Content-Location), and
// a module may go compressed (zlib, the module's compression descriptor carrying the original
// size).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "description.h"

namespace tsgen {

// The entries of a folder in name order, without the hidden ones. False with the reason in *error.
bool ListCarouselFolder(const std::string& path, std::vector<std::string>* names, std::string* error);

// A module from `path`: a file's bytes, or a folder's files as one multipart/mixed module. `name`
// goes into the module's Name descriptor. False with the reason in *error.
bool BuildCarouselModule(const std::string& path, const std::string& name, uint16_t module_id, CarouselFile* out,
                         std::string* error);

// A multipart/mixed entity of the parts (name, bytes) in order, with a boundary none of them holds.
std::vector<uint8_t> MultipartModule(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& parts);

// Compresses the module (zlib); its original size goes into the compression descriptor. False
// with the reason in *error.
bool CompressCarouselModule(CarouselFile* module, std::string* error);

// The content type of a part by its name's extension.
std::string PartContentType(const std::string& name);

}  // namespace tsgen
