// Q4_FIELD(Name, field) defines Name(record), the accessor that gives a
// record's numbered field its meaning: a reference of the field's own type,
// const when the record is. The field headers (chara_def_fields.h,
// cond_fields.h, move_fields.h, shot_fields.h) list their fields with it.
#pragma once

#define Q4_FIELD(Name, field) \
  template <class R>          \
  inline auto& Name(R& r) {   \
    return r.field;           \
  }
