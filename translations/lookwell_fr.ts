<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>InfoPanelRules</name>
    <message numerus="yes">
        <source>%i bytes</source>
        <translation>
            <numerusform>%i octet</numerusform>
            <numerusform>%i octets</numerusform>
        </translation>
    </message>
    <message>
        <source>%1.1f KB</source>
        <translation>%1.1f Ko</translation>
    </message>
    <message>
        <source>%1.1f MB</source>
        <translation>%1.1f Mo</translation>
    </message>
    <message>
        <source>%1.1f GB</source>
        <translation>%1.1f Go</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>%ld Hours %ld Mins</source>
        <translation>%ld h %ld min</translation>
    </message>
    <message>
        <source>Snippet Preferences</source>
        <translation>Préférences du snippet</translation>
    </message>
    <message>
        <source>Snippet</source>
        <translation>Snippet</translation>
    </message>
    <message>
        <source>Variable Preferences</source>
        <translation>Préférences de la variable</translation>
    </message>
    <message>
        <source>Global variable</source>
        <translation>Variable globale</translation>
    </message>
    <message>
        <source>Snippet Folder</source>
        <translation>Dossier des snippets</translation>
    </message>
    <message>
        <source>The site&apos;s snippets</source>
        <translation>Les snippets du site</translation>
    </message>
    <message>
        <source>Global Variables</source>
        <translation>Variables globales</translation>
    </message>
    <message>
        <source>The site&apos;s global variables</source>
        <translation>Les variables globales du site</translation>
    </message>
</context>
<context>
    <name>MessageBoxAlertPresenter</name>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
</context>
<context>
    <name>quillet::lookwell::GroupInfoView</name>
    <message>
        <source>The index template of the site&apos;s default group is the site&apos;s home page.</source>
        <translation>Le template index du groupe par défaut est la page d’accueil du site.</translation>
    </message>
    <message>
        <source>%1 Info</source>
        <translation>Informations sur %1</translation>
    </message>
    <message>
        <source>Default Group</source>
        <translation>Groupe par défaut</translation>
    </message>
    <message>
        <source>This is the default group</source>
        <translation>C’est le groupe par défaut</translation>
    </message>
    <message>
        <source>Make this the default group</source>
        <translation>En faire le groupe par défaut</translation>
    </message>
    <message>
        <source>Are you sure you wish to make this the default group?</source>
        <translation>Voulez-vous vraiment faire de ce groupe le groupe par défaut&#xa0;?</translation>
    </message>
    <message>
        <source>Expression Engine uses the index template in the default group as the site&apos;s home page.</source>
        <translation>ExpressionEngine affiche le template index du groupe par défaut comme page d’accueil du site.</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>En faire le groupe par défaut</translation>
    </message>
    <message>
        <source>Don&apos;t Make Default</source>
        <translation>Ne rien changer</translation>
    </message>
    <message>
        <source>%1 was not made the default group: %2.</source>
        <translation>%1 n’est pas devenu le groupe par défaut&#xa0;: %2.</translation>
    </message>
</context>
<context>
    <name>quillet::lookwell::InfoView</name>
    <message>
        <source>Static template</source>
        <translation>Template statique</translation>
    </message>
    <message>
        <source>Web page template</source>
        <translation>Template de page web</translation>
    </message>
    <message>
        <source>JavaScript template</source>
        <translation>Template JavaScript</translation>
    </message>
    <message>
        <source>CSS template</source>
        <translation>Template CSS</translation>
    </message>
    <message>
        <source>RSS feed template</source>
        <translation>Template de flux RSS</translation>
    </message>
    <message>
        <source>XML template</source>
        <translation>Template XML</translation>
    </message>
    <message>
        <source>Template without a type</source>
        <translation>Template sans type</translation>
    </message>
    <message>
        <source>Template group</source>
        <translation>Groupe de templates</translation>
    </message>
    <message>
        <source>The site&apos;s default template group</source>
        <translation>Le groupe de templates par défaut du site</translation>
    </message>
    <message>
        <source>Snippet</source>
        <translation>Snippet</translation>
    </message>
    <message>
        <source>Global variable</source>
        <translation>Variable globale</translation>
    </message>
    <message>
        <source>the site refused it</source>
        <translation>le site a refusé la modification</translation>
    </message>
    <message>
        <source>permission denied</source>
        <translation>permission refusée</translation>
    </message>
    <message>
        <source>the operation is not permitted</source>
        <translation>l’opération n’est pas autorisée</translation>
    </message>
    <message>
        <source>the site does not take that value</source>
        <translation>le site n’accepte pas cette valeur</translation>
    </message>
    <message>
        <source>the item is no longer there</source>
        <translation>l’élément n’existe plus</translation>
    </message>
    <message>
        <source>its volume is not connected</source>
        <translation>son volume n’est pas connecté</translation>
    </message>
    <message>
        <source>the volume is read-only</source>
        <translation>le volume est en lecture seule</translation>
    </message>
    <message>
        <source>this item has no such setting</source>
        <translation>cet élément n’a pas ce réglage</translation>
    </message>
    <message>
        <source>Item</source>
        <translation>Élément</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Avertissement</translation>
    </message>
    <message>
        <source>“%1” is gone: its volume “%2” was ejected. What this panel shows is what it held then, and nothing here can be changed. Connect the site again and open its info anew.</source>
        <translation>«&#xa0;%1&#xa0;» n’est plus là&#xa0;: son volume «&#xa0;%2&#xa0;» a été éjecté. Ce panneau montre ce qu’il contenait alors, et plus rien n’y peut être modifié. Reconnectez le site et rouvrez ses informations.</translation>
    </message>
    <message>
        <source>“%1” is a Quillet volume: its templates, groups, snippets and variables have settings, the volume itself has none.</source>
        <translation>«&#xa0;%1&#xa0;» est un volume Quillet&#xa0;: ses templates, groupes, snippets et variables ont des réglages, le volume lui-même n’en a aucun.</translation>
    </message>
    <message>
        <source>“%1” is not on a Quillet volume: it has no site settings to show or change.</source>
        <translation>«&#xa0;%1&#xa0;» n’est pas sur un volume Quillet&#xa0;: il n’a aucun réglage de site à afficher ou à modifier.</translation>
    </message>
</context>
<context>
    <name>quillet::lookwell::TemplateInfoView</name>
    <message>
        <source>Group:</source>
        <translation>Groupe&#xa0;:</translation>
    </message>
    <message>
        <source>Modified:</source>
        <translation>Modifié&#xa0;:</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Taille&#xa0;:</translation>
    </message>
    <message>
        <source>Hits:</source>
        <translation>Visites&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Type:</source>
        <translation>&amp;Type&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;PHP:</source>
        <translation>&amp;PHP&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Cache refresh:</source>
        <translation>&amp;Actualisation du cache&#xa0;:</translation>
    </message>
    <message>
        <source>Type</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>PHP</source>
        <translation>PHP</translation>
    </message>
    <message>
        <source>Cache refresh</source>
        <translation>Actualisation du cache</translation>
    </message>
    <message>
        <source>%1 Info</source>
        <translation>Informations sur %1</translation>
    </message>
    <message>
        <source>The type was not changed: a file named “%1” would stay on this computer, and the template would leave the site.</source>
        <translation>Le type n’a pas été modifié&#xa0;: un fichier nommé «&#xa0;%1&#xa0;» resterait sur cet ordinateur, et le template quitterait le site.</translation>
    </message>
    <message>
        <source>The type was not changed: a file named “%1” is already there.</source>
        <translation>Le type n’a pas été modifié&#xa0;: un fichier nommé «&#xa0;%1&#xa0;» existe déjà.</translation>
    </message>
    <message>
        <source>The type was not changed: %1.</source>
        <translation>Le type n’a pas été modifié&#xa0;: %1.</translation>
    </message>
    <message>
        <source>The PHP stage was not changed: %1.</source>
        <translation>Le traitement PHP n’a pas été modifié&#xa0;: %1.</translation>
    </message>
    <message>
        <source>The cache refresh time was not changed: %1.</source>
        <translation>L’actualisation du cache n’a pas été modifiée&#xa0;: %1.</translation>
    </message>
    <message>
        <source>Static (.html)</source>
        <translation>Statique (.html)</translation>
    </message>
    <message>
        <source>Web Page (.php)</source>
        <translation>Page web (.php)</translation>
    </message>
    <message>
        <source>JavaScript (.js)</source>
        <translation>JavaScript (.js)</translation>
    </message>
    <message>
        <source>CSS (.css)</source>
        <translation>CSS (.css)</translation>
    </message>
    <message>
        <source>RSS Feed (.rss)</source>
        <translation>Flux RSS (.rss)</translation>
    </message>
    <message>
        <source>XML (.xml)</source>
        <translation>XML (.xml)</translation>
    </message>
    <message>
        <source>Unset</source>
        <translation>Sans type</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Désactivé</translation>
    </message>
    <message>
        <source>On input</source>
        <translation>En entrée</translation>
    </message>
    <message>
        <source>On output</source>
        <translation>En sortie</translation>
    </message>
</context>
</TS>
