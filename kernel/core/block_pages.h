// Big-endian accessors of the interpreter state's 1024-byte pages (the
// I-code pages and the block cache's slots), and the pages themselves.

#pragma once

#include <cstdint>

// Big-endian page accessors. `page` counts from 1, `pos` from 1 inside the
// page; `base` is the first byte of page 1. No bound is tested.
void be_get_i32(int page, int pos, int32_t* out, const uint8_t* base);
void be_get_real(int page, int pos, float* out, const uint8_t* base);
void be_get_i16(int page, int pos, int16_t* out, const uint8_t* base);
void be_put_i32(int page, int pos, int32_t value, uint8_t* base);
void be_put_real(int page, int pos, float value, uint8_t* base);
void be_put_i16(int page, int pos, int32_t value, uint8_t* base);

// First byte of page 1 of the interpreter state's page array, and page k.
uint8_t* icode_pages_base();
uint8_t* icode_page(int k);
