// The guide grid's log lines: on standard output, "[file]:[line]:[function]" and the text.
#pragma once

#include <cstdio>

constexpr const char kGridFile[] = "EPGControl";

#define GRID_LOG(format, ...) std::printf("[%s]:[%d]:[%s]" format, kGridFile, __LINE__, __func__, ##__VA_ARGS__)
