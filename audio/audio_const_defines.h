// Definitions of the toolkit's sound identifiers.
//
// `AudioNames` names the sounds a brick-and-ball game of this toolkit may carry, numbered 0 to
// 29 (`None` is 0); names read Category_Event or Category_Event_Variant. No code looks sounds
// up by these names yet: they are stable numbers for data and for games built on the toolkit,
// so never renumber one, only append. `AudioConstDefines` is an empty holder kept for such
// games' constants.
#pragma once

enum class AudioNames : int {
    None = 0,
    Ui_Button_Click = 1,
    Ui_Toggle_On = 2,
    Ui_Toggle_Off = 3,
    Ui_Panel_Open = 4,
    Ui_Panel_Close = 5,
    Ball_Launch = 6,
    Ball_Hit_Wall = 7,
    Ball_Hit_Brick = 8,
    Ball_Return = 9,
    Ball_Roll = 10,
    Brick_Break = 11,
    Brick_Break_Combo = 12,
    Brick_Row_Spawn = 13,
    Brick_Move_Down = 14,
    Bonus_Circle_Collect = 15,
    Bonus_Ball_Land = 16,
    Combo_Count_Up = 17,
    Combo_Count_Reset = 18,
    Score_New_Record = 19,
    Game_Start = 20,
    Game_Pause = 21,
    Game_Resume = 22,
    Game_Over = 23,
    Game_Restart = 24,
    Aim_Start = 25,
    Aim_Cancel = 26,
    Tutorial_Hint_Show = 27,
    Fever_Mode_Start = 28,
    Fever_Mode_End = 29,
};
inline constexpr int kAudioNamesCount = 30;

class AudioConstDefines {
  public:
    AudioConstDefines() = default;
};
