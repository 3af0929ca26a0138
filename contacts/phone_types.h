// The standard telephone types of a label as a short text held in place,
// for the writers that give every telephone of every card its types.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qdex {

// "home,work,cell,fax,pager,voice" at the most.
class PhoneTypeText {
 public:
  bool Empty() const { return size_ == 0; }
  std::string_view View() const { return {text_.data(), size_}; }
  void Add(std::string_view type) {
    if (text_.size() - size_ < type.size() + 1) return;  // never with the six types
    if (size_ != 0) text_[size_++] = ',';
    for (const char c : type) text_[size_++] = c;
  }

 private:
  std::array<char, 32> text_{};
  std::size_t size_ = 0;
};

// The same text as StandardPhoneTypes.
PhoneTypeText PhoneTypesOf(std::string_view label);

}  // namespace qdex
