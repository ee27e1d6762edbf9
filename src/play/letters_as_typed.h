// While a LettersAsTyped lives, font 1 draws the letters a..z as letters:
// names and English texts show as typed even where the system data lets
// letters stand for icons.
#pragma once
#include <cstdint>

#include "media/font.h"
#include "project/globals.h"
#include "project/system_data.h"

class LettersAsTyped {
 public:
  LettersAsTyped() : m_bIcon(g_Font[1].m_bIcon) {
    if (g_SystemData.m_bFontStyle != 0) g_Font[1].m_bIcon = 0;
  }
  ~LettersAsTyped() { g_Font[1].m_bIcon = m_bIcon; }
  LettersAsTyped(const LettersAsTyped&) = delete;
  LettersAsTyped& operator=(const LettersAsTyped&) = delete;

 private:
  int32_t m_bIcon;
};
