// The main window.
import { platform } from "../../bridge";
import { useLanguage } from "../../i18n/LanguageProvider";
import { RootFrame } from "../RootFrame";

export function DashboardRoot() {
  const { mode } = platform();
  const { table } = useLanguage().dashboard;
  const notice = mode === "browser" ? table.noticeBrowser : mode === "android-shell" ? table.noticeAndroid : null;
  return (
    <RootFrame root="dashboard">
      {notice !== null && (
        <p class="notice notice-warn" role="status" data-notice={mode}>
          {notice}
        </p>
      )}
    </RootFrame>
  );
}
