/*
 * Hooks the community chat into the program: the push command first, then the chat components, the
 * notification one only if its name is not yet registered.
 */
#include "chat/community/community_feature.h"

#include "chat/community/community_push.h"
#include "chat/community/zc_is_there_notification.h"
#include "chat/community/zun_chat.h"
#include "platform/engine/scene.h"

void RegisterCommunityChat() {
    CommunityPush::Register();
    if (!Scene::IsRegistered("ZC_IsThereNotification"))
        Scene::RegisterComponent<ZC_IsThereNotification>("ZC_IsThereNotification");
    RegisterZunChatComponents();
}
