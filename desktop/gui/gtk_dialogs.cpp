// The dialogs pages may open: GTK file choosers and message boxes, modal over the calling window.
#include "desktop/gui/gtk_app.hpp"

namespace vessa::platform::gui {

namespace {

struct FileChoice {
    std::function<void(std::expected<std::vector<std::string>, std::string>)> done;
};

struct MessageChoice {
    std::function<void(std::expected<bool, std::string>)> done;
};

void file_response(GtkDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<FileChoice> choice(static_cast<FileChoice*>(data));
    std::vector<std::string> paths;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* entry = files; entry; entry = entry->next) {
            paths.emplace_back(static_cast<const char*>(entry->data));
        }
        g_slist_free_full(files, g_free);
    }
    gtk_widget_destroy(GTK_WIDGET(dialog));
    choice->done(std::move(paths));
}

void message_response(GtkDialog* dialog, gint response, gpointer data)
{
    std::unique_ptr<MessageChoice> choice(static_cast<MessageChoice*>(data));
    gtk_widget_destroy(GTK_WIDGET(dialog));
    choice->done(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
}

} // namespace

void GtkFramework::choose_files(std::string_view window_label, const FileDialog& request,
    std::function<void(std::expected<std::vector<std::string>, std::string>)> done)
{
    GtkWindow* parent = gtk_window_of(window_label);
    const GtkFileChooserAction action = request.save ? GTK_FILE_CHOOSER_ACTION_SAVE
        : request.directory                          ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                     : GTK_FILE_CHOOSER_ACTION_OPEN;
    const char* title = !request.title.empty() ? request.title.c_str() : request.save ? "Save File" : "Open File";
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, parent, action, "_Cancel", GTK_RESPONSE_CANCEL,
        request.save ? "_Save" : "_Open", GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (!request.default_path.empty()) {
        gchar* folder = g_path_get_dirname(request.default_path.c_str());
        gchar* name = g_path_get_basename(request.default_path.c_str());
        if (g_path_is_absolute(request.default_path.c_str())) {
            gtk_file_chooser_set_current_folder(chooser, folder);
        }
        if (request.save) {
            gtk_file_chooser_set_current_name(chooser, name);
        }
        g_free(folder);
        g_free(name);
    }
    for (const auto& entry : request.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        for (const auto& extension : entry.extensions) {
            gtk_file_filter_add_pattern(filter, ("*." + extension).c_str());
        }
        gtk_file_chooser_add_filter(chooser, filter);
    }
    g_signal_connect(dialog, "response", G_CALLBACK(file_response), new FileChoice{std::move(done)});
    gtk_widget_show(dialog);
}

void GtkFramework::show_message(std::string_view window_label, const std::string& title, const std::string& message,
    bool confirm, std::function<void(std::expected<bool, std::string>)> done)
{
    GtkWindow* parent = gtk_window_of(window_label);
    GtkWidget* dialog = gtk_message_dialog_new(parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s",
        message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? "Vessa" : title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(message_response), new MessageChoice{std::move(done)});
    gtk_widget_show(dialog);
}

} // namespace vessa::platform::gui
