// The handset models the program tells apart (g_nHandsetModel, from the platform's
// OEM text at start-up). A desktop plays kHandsetModelOther.
#pragma once

inline constexpr int kHandsetModelP2080 = 0;
inline constexpr int kHandsetModelP2040 = 1;
inline constexpr int kHandsetModelP6060 = 2;
inline constexpr int kHandsetModelOther = 5;
