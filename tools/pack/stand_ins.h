#pragma once
// Stand-ins for the places that only a run knows, where the pack tool plans
// a run with the run's own rules (update/run_plan.h) before any machine
// exists.

inline constexpr wchar_t kInstallFolderStandIn[] = L"<install folder>";
inline constexpr wchar_t kTemplatesFolderStandIn[] = L"<Common Templates folder>";
inline constexpr wchar_t kWindowsFolderStandIn[] = L"<Windows folder>";
