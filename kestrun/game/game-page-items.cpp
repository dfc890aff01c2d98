#include "game/game-page-items.h"

#include "game/custom-list-model.h"

// The inner lists are children of their item, so they go with it.

PageContentData::PageContentData(QObject *parent)
    : QObject(parent)
    , m_contentModel(new CustomListModel(this))
{
    setContentData(QVariant::fromValue<QObject *>(m_contentModel));
}

SocialMediaData::SocialMediaData(QObject *parent)
    : QObject(parent)
    , m_jumpModel(new CustomListModel(this))
{
    setJumpVector(QVariant::fromValue<QObject *>(m_jumpModel));
}
