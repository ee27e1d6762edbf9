// Controls bound to data beside the framework's own: check boxes and radio
// buttons bound to an int, and labels whose text can be replaced.
#pragma once
#include <cstdint>
#include <vector>

#include "app/dialog.h"

// A check box bound to an int: shown checked when the int is non-zero; read
// back, the int takes the box's state.
class cCheckCtrl : public cCtrl {
 public:
  explicit cCheckCtrl(int32_t* data) : cCtrl(5), m_pData(data) {}
  int32_t ToCtrl() override;
  int32_t FromCtrl() override;
  int32_t* m_pData;
};

// A radio button bound to an int and a value: shown checked when the int
// holds the value; read back checked, the int takes the value (an unchecked
// button leaves the int alone).
class cRadioCtrl : public cCtrl {
 public:
  cRadioCtrl(int32_t* data, int32_t value) : cCtrl(6), m_pData(data), m_nValue(value) {}
  int32_t ToCtrl() override;
  int32_t FromCtrl() override;
  int32_t* m_pData;
  int32_t m_nValue;
};

// A plain control whose text can be replaced (a label, a group box, a button).
class cLabelCtrl : public cCtrl {
 public:
  cLabelCtrl() : cCtrl(0) {}
};

// The check box of the list with the control id. Missing: the message
// "コントロールID 【%u】 が見つかりません！" (while tracing), a close request
// for the main window, and null.
cCheckCtrl* FindCheckCtrl(const std::vector<cCheckCtrl*>& list, int32_t id);
