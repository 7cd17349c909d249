/*
 * Shows modal Qt file dialogs for opening and saving, and returns the chosen URLs, or an empty
 * result when the user cancels.
 */
#include "app/DialogFileChooser.h"

#include <QDir>
#include <QFileDialog>

namespace talvo {

QList<QUrl> DialogFileChooser::chooseFilesToOpen(const OpenFilesRequest& request) {
    QFileDialog dialog(nullptr, request.message);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(request.allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Without filters the dialog keeps its own default.
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedUrls();
}

std::optional<QUrl> DialogFileChooser::chooseSaveLocation(const SaveFileRequest& request) {
    QFileDialog dialog(nullptr, request.message);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!request.nameFilters.isEmpty())
        dialog.setNameFilters(request.nameFilters);
    // The folder is set first, so that the bare suggested name is selected within it.
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(request.suggestedName);
    // An accepted dialog without a selection counts as cancelled, since first() needs an element.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().first();
}

} // namespace talvo
