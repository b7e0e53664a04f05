// Names of the input axes and buttons, as the platform's input system knows them.
#pragma once

class InputDefine {
  public:
    static constexpr const char* Horizontal = "Horizontal";
    static constexpr const char* Vertical = "Vertical";
    static constexpr const char* Dash = "Dash";
    static constexpr const char* Confirm = "Confirm";
};
