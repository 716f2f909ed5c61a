#include "ui/root/quenmar_app_model.h"

namespace quenmar::ui {

PageSource::PageSource(QuenmarRouter &router, Build build, QObject *parent)
    : QObject(parent), m_router(router), m_build(std::move(build))
{
}

QuenmarAppModel::QuenmarAppModel(QObject *parent) : ViewModel(parent) {}

void QuenmarAppModel::setPages(PageSource *pages)
{
    if (pages == m_pages)
        return;
    m_pages = pages;
    Q_EMIT pagesChanged();
}

StartRefusedModel::StartRefusedModel(QString message, QObject *parent)
    : ViewModel(parent), m_message(std::move(message))
{
}

} // namespace quenmar::ui
