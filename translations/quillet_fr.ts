<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AlertCatalogue</name>
    <message>
        <source>Quillet requires Linux %1 or higher</source>
        <translation>Quillet nécessite Linux %1 ou plus récent</translation>
    </message>
    <message>
        <source>Quillet requires Linux %1 or higher.  You are running %2.%3.%4.</source>
        <translation>Quillet nécessite Linux %1 ou plus récent. Vous utilisez %2.%3.%4.</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Quillet requires %1.</source>
        <translation>Quillet nécessite %1.</translation>
    </message>
    <message>
        <source>Quillet relies on a component called %1 to create the ExpressionEngine filesystem.  Quillet can automatically install this for you.</source>
        <translation>Quillet a besoin d’un composant nommé %1 pour créer le système de fichiers d’ExpressionEngine. Quillet peut l’installer pour vous.</translation>
    </message>
    <message>
        <source>Install Now</source>
        <translation>Installer maintenant</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>You have an older version of %1.</source>
        <translation>Vous avez une ancienne version de %1.</translation>
    </message>
    <message>
        <source>Quillet has detected that you are running an older version of %1. Would you like to upgrade now?</source>
        <translation>Quillet a détecté que vous utilisez une ancienne version de %1. Voulez-vous la mettre à jour maintenant&#xa0;?</translation>
    </message>
    <message>
        <source>Upgrade Now</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Don&apos;t Ask Again</source>
        <translation>Ne plus demander</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>The installation did not start</source>
        <translation>L’installation n’a pas démarré</translation>
    </message>
    <message>
        <source>Quillet could not run the installer for %1: %2</source>
        <translation>Quillet n’a pas pu lancer le programme d’installation de %1&#xa0;: %2</translation>
    </message>
    <message>
        <source>%1

Quillet cannot mount a site without %2 %3 or later. Try again, or run “sudo %4” in a terminal.</source>
        <translation>%1

Sans %2 %3 ou plus récent, Quillet ne peut monter aucun site. Réessayez, ou lancez «&#xa0;sudo %4&#xa0;» dans un terminal.</translation>
    </message>
    <message>
        <source>%1

Quillet cannot mount a site without %2. Try again, or run “sudo %3” in a terminal.</source>
        <translation>%1

Sans %2, Quillet ne peut monter aucun site. Réessayez, ou lancez «&#xa0;sudo %3&#xa0;» dans un terminal.</translation>
    </message>
    <message>
        <source>%1 Was Not Upgraded</source>
        <translation>%1 n’a pas été mis à jour</translation>
    </message>
    <message>
        <source>%1 Was Not Installed</source>
        <translation>%1 n’a pas été installé</translation>
    </message>
    <message>
        <source>Try Again</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Are you sure you wish to remove this site?</source>
        <translation>Voulez-vous vraiment supprimer ce site&#xa0;?</translation>
    </message>
    <message>
        <source>This will remove &quot;%1&quot; from Quillet.</source>
        <translation>«&#xa0;%1&#xa0;» sera supprimé de Quillet.</translation>
    </message>
    <message>
        <source>Remove It</source>
        <translation>Supprimer</translation>
    </message>
    <message>
        <source>Keep It</source>
        <translation>Garder</translation>
    </message>
    <message>
        <source>Delete the files of “%1” kept on this computer?</source>
        <translation>Supprimer les fichiers de «&#xa0;%1&#xa0;» gardés sur cet ordinateur&#xa0;?</translation>
    </message>
    <message>
        <source>Files of its volume that never went to the site (notes, an editor&apos;s backups, a .git folder) are kept in “%1”. Deleted, they are gone for good; kept, they are there for you to open or move.</source>
        <translation>Les fichiers du volume qui ne sont jamais allés sur le site (notes, copies de sauvegarde d’un éditeur, un dossier .git) sont gardés dans «&#xa0;%1&#xa0;». Supprimés, ils sont perdus pour de bon&#xa0;; gardés, vous pouvez toujours les ouvrir ou les déplacer.</translation>
    </message>
    <message>
        <source>Delete Them</source>
        <translation>Les supprimer</translation>
    </message>
    <message>
        <source>Keep Them</source>
        <translation>Les garder</translation>
    </message>
    <message>
        <source>“%1” is one of the sites of its ExpressionEngine install</source>
        <translation>«&#xa0;%1&#xa0;» est l’un des sites de son installation ExpressionEngine</translation>
    </message>
    <message numerus="yes">
        <source>You may also use %1. Quillet can add each as a site of its own, with its own volume.</source>
        <translation>
            <numerusform>Vous pouvez aussi utiliser %1. Quillet peut l’ajouter comme un site à part, avec son propre volume.</numerusform>
            <numerusform>Vous pouvez aussi utiliser %1. Quillet peut ajouter chacun comme un site à part, avec son propre volume.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Add Them</source>
        <translation>
            <numerusform>L’ajouter</numerusform>
            <numerusform>Les ajouter</numerusform>
        </translation>
    </message>
    <message>
        <source>Only This One</source>
        <translation>Seulement celui-ci</translation>
    </message>
    <message>
        <source>Replace “%1” on %2 with your version?</source>
        <translation>Remplacer «&#xa0;%1&#xa0;» sur %2 par votre version&#xa0;?</translation>
    </message>
    <message>
        <source>Someone saved another version of %1 on the site after you opened it. Keep Mine sends your version over theirs; their text is kept in the Recovered folder first, beside yours.</source>
        <translation>Quelqu’un a enregistré une autre version de %1 sur le site après que vous l’avez ouvert. «&#xa0;Garder la mienne&#xa0;» envoie votre version à la place de la sienne&#xa0;; son texte est d’abord gardé dans le dossier «&#xa0;Recovered&#xa0;», à côté du vôtre.</translation>
    </message>
    <message>
        <source>Keep Mine</source>
        <translation>Garder la mienne</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>You still have an ExpressionEngine site mounted.</source>
        <translation>Un site ExpressionEngine est encore monté.</translation>
    </message>
    <message>
        <source>If you quit now, any unsaved changes will be lost.</source>
        <translation>Si vous quittez maintenant, les modifications non enregistrées seront perdues.</translation>
    </message>
    <message>
        <source>Quit Now</source>
        <translation>Quitter maintenant</translation>
    </message>
    <message>
        <source>Stay Open</source>
        <translation>Rester ouvert</translation>
    </message>
    <message>
        <source>Passwords Are Not Being Saved</source>
        <translation>Les mots de passe ne sont pas enregistrés</translation>
    </message>
    <message>
        <source>Quillet could not reach your keyring (%1). The passwords you enter are kept only until Quillet quits; they are not written anywhere else.</source>
        <translation>Quillet n’a pas pu joindre votre trousseau de clés (%1). Les mots de passe que vous saisissez ne sont gardés que jusqu’à ce que Quillet quitte&#xa0;; ils ne sont écrits nulle part ailleurs.</translation>
    </message>
    <message>
        <source>“%1” Was Not Connected</source>
        <translation>«&#xa0;%1&#xa0;» n’a pas été connecté</translation>
    </message>
    <message>
        <source>Quillet was to connect this site when you logged in, but its password is in your keyring, which stayed locked (%1). Unlock your keyring and Quillet connects the site then; or connect it yourself and type its password.</source>
        <translation>Quillet devait connecter ce site à l’ouverture de votre session, mais son mot de passe est dans votre trousseau de clés, resté verrouillé (%1). Déverrouillez le trousseau et Quillet connectera alors le site&#xa0;; ou connectez-le vous-même en saisissant son mot de passe.</translation>
    </message>
    <message>
        <source>Your List of Sites Could Not Be Read</source>
        <translation>Votre liste de sites n’a pas pu être lue</translation>
    </message>
    <message>
        <source>Quillet could not read its list of sites (%1). The file is kept unchanged as “%2”, and Quillet starts with an empty list. Passwords stay in your keyring.</source>
        <translation>Quillet n’a pas pu lire sa liste de sites (%1). Le fichier est gardé tel quel sous le nom «&#xa0;%2&#xa0;», et Quillet démarre avec une liste vide. Les mots de passe restent dans votre trousseau de clés.</translation>
    </message>
    <message>
        <source>Open Folder</source>
        <translation>Ouvrir le dossier</translation>
    </message>
    <message>
        <source>Quillet could not read its list of sites at “%1” (%2) and could not set it aside, so it is left as it is. Changes to the list are not saved until Quillet can read it: make sure the file belongs to you (it may belong to root after Quillet was run with sudo), then open Quillet again.</source>
        <translation>Quillet n’a pas pu lire sa liste de sites dans «&#xa0;%1&#xa0;» (%2) ni la mettre de côté&#xa0;: elle reste donc telle quelle. Les modifications de la liste ne sont pas enregistrées tant que Quillet ne peut pas la lire&#xa0;: vérifiez que le fichier vous appartient (il peut appartenir à root si Quillet a été lancé avec sudo), puis rouvrez Quillet.</translation>
    </message>
    <message>
        <source>Could Not Log In to the Control Panel</source>
        <translation>Connexion au panneau de contrôle impossible</translation>
    </message>
    <message>
        <source>No File Manager Opened</source>
        <translation>Aucun gestionnaire de fichiers ouvert</translation>
    </message>
    <message>
        <source>Your desktop has no file manager to open “%1” with. The volume is there: open it from a terminal or any program&apos;s Open dialog, or install a file manager (for example nautilus, dolphin, thunar or pcmanfm).</source>
        <translation>Votre bureau n’a aucun gestionnaire de fichiers pour ouvrir «&#xa0;%1&#xa0;». Le volume est bien là&#xa0;: ouvrez-le depuis un terminal ou la boîte de dialogue Ouvrir de n’importe quel programme, ou installez un gestionnaire de fichiers (par exemple nautilus, dolphin, thunar ou pcmanfm).</translation>
    </message>
    <message>
        <source>No Web Browser Opened</source>
        <translation>Aucun navigateur web ouvert</translation>
    </message>
    <message>
        <source>Your desktop has no web browser to open a page of %1 with. Set a default browser, then try again.</source>
        <translation>Votre bureau n’a aucun navigateur web pour ouvrir une page de %1. Choisissez un navigateur par défaut, puis réessayez.</translation>
    </message>
    <message numerus="yes">
        <source>You still have %n ExpressionEngine sites mounted.</source>
        <translation>
            <numerusform>%n site ExpressionEngine est encore monté.</numerusform>
            <numerusform>%n sites ExpressionEngine sont encore montés.</numerusform>
        </translation>
    </message>
    <message>
        <source>“%1”</source>
        <comment>a site&apos;s name, quoted</comment>
        <translation>«&#xa0;%1&#xa0;»</translation>
    </message>
</context>
<context>
    <name>ControlPanelFinder</name>
    <message>
        <source>HTTP %1</source>
        <translation>HTTP %1</translation>
    </message>
    <message>
        <source>its login page</source>
        <translation>sa page de connexion</translation>
    </message>
    <message>
        <source>a page without a login form</source>
        <translation>une page sans formulaire de connexion</translation>
    </message>
    <message>
        <source>Found the control panel at %1.</source>
        <translation>Panneau de contrôle trouvé à %1.</translation>
    </message>
    <message>
        <source>%1 did not answer. Type the control panel&apos;s address below.</source>
        <translation>%1 n’a pas répondu. Saisissez l’adresse du panneau de contrôle ci-dessous.</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>no answer: %1</source>
        <translation>pas de réponse&#xa0;: %1</translation>
    </message>
    <message>
        <source>No login page at %1: type the control panel&apos;s address below.</source>
        <translation>Aucune page de connexion à %1&#xa0;: saisissez l’adresse du panneau de contrôle ci-dessous.</translation>
    </message>
    <message>
        <source> or </source>
        <translation> ou </translation>
    </message>
</context>
<context>
    <name>FileNotifications</name>
    <message>
        <source>%1: “%2” was not saved</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» n’a pas été enregistré</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not saved</source>
        <translation>
            <numerusform>%1&#xa0;: %n fichier n’a pas été enregistré</numerusform>
            <numerusform>%1&#xa0;: %n fichiers n’ont pas été enregistrés</numerusform>
        </translation>
    </message>
    <message>
        <source>Your text is kept in the Recovered folder.</source>
        <translation>Votre texte est gardé dans le dossier «&#xa0;Recovered&#xa0;».</translation>
    </message>
    <message>
        <source>Their texts are kept in the Recovered folder.</source>
        <translation>Leurs textes sont gardés dans le dossier «&#xa0;Recovered&#xa0;».</translation>
    </message>
    <message>
        <source>%1: “%2” was not deleted</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» n’a pas été supprimé</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not deleted</source>
        <translation>
            <numerusform>%1&#xa0;: %n fichier n’a pas été supprimé</numerusform>
            <numerusform>%1&#xa0;: %n fichiers n’ont pas été supprimés</numerusform>
        </translation>
    </message>
    <message>
        <source>It shows again on the volume.</source>
        <translation>Il réapparaît sur le volume.</translation>
    </message>
    <message>
        <source>They show again on the volume.</source>
        <translation>Ils réapparaissent sur le volume.</translation>
    </message>
    <message>
        <source>%1: “%2” was not created</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» n’a pas été créé</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not created</source>
        <translation>
            <numerusform>%1&#xa0;: %n fichier n’a pas été créé</numerusform>
            <numerusform>%1&#xa0;: %n fichiers n’ont pas été créés</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: folder “%2” was not created</source>
        <translation>%1&#xa0;: le dossier «&#xa0;%2&#xa0;» n’a pas été créé</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n folders were not created</source>
        <translation>
            <numerusform>%1&#xa0;: %n dossier n’a pas été créé</numerusform>
            <numerusform>%1&#xa0;: %n dossiers n’ont pas été créés</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: “%2” was not renamed</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» n’a pas été renommé</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n items were not renamed</source>
        <translation>
            <numerusform>%1&#xa0;: %n élément n’a pas été renommé</numerusform>
            <numerusform>%1&#xa0;: %n éléments n’ont pas été renommés</numerusform>
        </translation>
    </message>
    <message>
        <source>It keeps its name.</source>
        <translation>Il garde son nom.</translation>
    </message>
    <message>
        <source>They keep their names.</source>
        <translation>Ils gardent leurs noms.</translation>
    </message>
    <message>
        <source>%1: “%2” was not moved</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» n’a pas été déplacé</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n files were not moved</source>
        <translation>
            <numerusform>%1&#xa0;: %n fichier n’a pas été déplacé</numerusform>
            <numerusform>%1&#xa0;: %n fichiers n’ont pas été déplacés</numerusform>
        </translation>
    </message>
    <message>
        <source>It stays where it was.</source>
        <translation>Il reste là où il était.</translation>
    </message>
    <message>
        <source>They stay where they were.</source>
        <translation>Ils restent là où ils étaient.</translation>
    </message>
    <message>
        <source>%1: folder “%2” was not deleted</source>
        <translation>%1&#xa0;: le dossier «&#xa0;%2&#xa0;» n’a pas été supprimé</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n folders were not deleted</source>
        <translation>
            <numerusform>%1&#xa0;: %n dossier n’a pas été supprimé</numerusform>
            <numerusform>%1&#xa0;: %n dossiers n’ont pas été supprimés</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: the setting of “%2” was not changed</source>
        <translation>%1&#xa0;: le réglage de «&#xa0;%2&#xa0;» n’a pas été modifié</translation>
    </message>
    <message numerus="yes">
        <source>%1: the settings of %n items were not changed</source>
        <translation>
            <numerusform>%1&#xa0;: les réglages de %n élément n’ont pas été modifiés</numerusform>
            <numerusform>%1&#xa0;: les réglages de %n éléments n’ont pas été modifiés</numerusform>
        </translation>
    </message>
    <message>
        <source>%1: a change to “%2” was not made</source>
        <translation>%1&#xa0;: une modification de «&#xa0;%2&#xa0;» n’a pas été faite</translation>
    </message>
    <message numerus="yes">
        <source>%1: %n changes were not made</source>
        <translation>
            <numerusform>%1&#xa0;: %n modification n’a pas été faite</numerusform>
            <numerusform>%1&#xa0;: %n modifications n’ont pas été faites</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>KeyringLock</name>
    <message>
        <source>the keyring has no collection to unlock</source>
        <translation>le trousseau de clés n’a aucune collection à déverrouiller</translation>
    </message>
    <message>
        <source>the keyring&apos;s prompt was dismissed</source>
        <translation>la demande du trousseau de clés a été fermée</translation>
    </message>
</context>
<context>
    <name>SaveConflict</name>
    <message>
        <source>the site is no longer connected, or your kept copy was moved</source>
        <translation>le site n’est plus connecté, ou votre copie gardée a été déplacée</translation>
    </message>
    <message>
        <source>your kept copy could not be read (%1)</source>
        <translation>votre copie gardée n’a pas pu être lue (%1)</translation>
    </message>
    <message>
        <source>the site&apos;s text could not be read (%1)</source>
        <translation>le texte du site n’a pas pu être lu (%1)</translation>
    </message>
    <message>
        <source>the site&apos;s text could not be kept in Recovered first (%1)</source>
        <translation>le texte du site n’a pas pu être d’abord gardé dans «&#xa0;Recovered&#xa0;» (%1)</translation>
    </message>
    <message>
        <source>the file on the volume could not be opened (%1)</source>
        <translation>le fichier sur le volume n’a pas pu être ouvert (%1)</translation>
    </message>
    <message>
        <source>your text could not be written to the volume (%1)</source>
        <translation>votre texte n’a pas pu être écrit sur le volume (%1)</translation>
    </message>
</context>
<context>
    <name>SiteProblems</name>
    <message>
        <source>Ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Email Support</source>
        <translation>Écrire à l’assistance</translation>
    </message>
    <message>
        <source>About Template Rights</source>
        <translation>À propos des droits sur les templates</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Two-factor code</source>
        <translation>Code à deux facteurs</translation>
    </message>
    <message>
        <source>%1 could not be reached</source>
        <translation>%1 est injoignable</translation>
    </message>
    <message>
        <source>The site could not be reached</source>
        <translation>Le site est injoignable</translation>
    </message>
    <message>
        <source>The site could not be reached (%3)</source>
        <translation>Le site est injoignable (%3)</translation>
    </message>
    <message>
        <source>Check your network connection and the control panel&apos;s address (%4), then connect again.</source>
        <translation>Vérifiez votre connexion réseau et l’adresse du panneau de contrôle (%4), puis reconnectez-vous.</translation>
    </message>
    <message>
        <source>Saves fail until it answers again; Quillet tells you when it does.</source>
        <translation>Les enregistrements échouent jusqu’à ce qu’il réponde à nouveau&#xa0;; Quillet vous prévient quand c’est le cas.</translation>
    </message>
    <message>
        <source>%1 did not answer in time</source>
        <translation>%1 n’a pas répondu à temps</translation>
    </message>
    <message>
        <source>The site did not answer in time, so it may or may not have carried out the request</source>
        <translation>Le site n’a pas répondu à temps&#xa0;: la requête a donc pu être exécutée, ou non</translation>
    </message>
    <message>
        <source>The site did not answer in time (%3), so it may or may not have carried out the request</source>
        <translation>Le site n’a pas répondu à temps (%3)&#xa0;: la requête a donc pu être exécutée, ou non</translation>
    </message>
    <message>
        <source>A busy or slow server does this: connect again in a moment.</source>
        <translation>Un serveur occupé ou lent fait cela&#xa0;: reconnectez-vous dans un instant.</translation>
    </message>
    <message>
        <source>Look at it on the site before you try again.</source>
        <translation>Vérifiez sur le site avant de réessayer.</translation>
    </message>
    <message>
        <source>The login to %1 lapsed</source>
        <translation>La connexion à %1 a expiré</translation>
    </message>
    <message>
        <source>The login to the site lapsed, and logging in again did not help</source>
        <translation>La connexion au site a expiré, et se reconnecter n’a pas suffi</translation>
    </message>
    <message>
        <source>Eject the site and connect again.</source>
        <translation>Éjectez le site et reconnectez-le.</translation>
    </message>
    <message>
        <source>%1 refused a request</source>
        <translation>%1 a refusé une requête</translation>
    </message>
    <message>
        <source>The site did not carry it out, and did not say why</source>
        <translation>Le site ne l’a pas exécutée, sans dire pourquoi</translation>
    </message>
    <message>
        <source>%3</source>
        <translation>%3</translation>
    </message>
    <message>
        <source>The same change in the control panel may say more.</source>
        <translation>La même modification dans le panneau de contrôle en dira peut-être plus.</translation>
    </message>
    <message>
        <source>Quillet was blocked by the web server</source>
        <translation>Quillet a été bloqué par le serveur web</translation>
    </message>
    <message>
        <source>The web server of %4 refused a request from Quillet with “403 Forbidden” before ExpressionEngine saw it</source>
        <translation>Le serveur web de %4 a refusé une requête de Quillet avec «&#xa0;403 Forbidden&#xa0;» avant qu’ExpressionEngine ne la voie</translation>
    </message>
    <message>
        <source>A security rule of the server (ModSecurity, the host&apos;s firewall) often does this: press “How can I fix this?” for ways around it.</source>
        <translation>Une règle de sécurité du serveur (ModSecurity, le pare-feu de l’hébergeur) en est souvent la cause&#xa0;: «&#xa0;Comment résoudre ce problème&#xa0;?&#xa0;» montre des solutions.</translation>
    </message>
    <message>
        <source>How can I fix this?</source>
        <translation>Comment résoudre ce problème&#xa0;?</translation>
    </message>
    <message>
        <source>Never mind</source>
        <translation>Ignorer</translation>
    </message>
    <message>
        <source>%1 failed with a server error</source>
        <translation>%1 a échoué avec une erreur du serveur</translation>
    </message>
    <message>
        <source>The site failed with a server error</source>
        <translation>Le site a échoué avec une erreur du serveur</translation>
    </message>
    <message>
        <source>The site failed with a server error (%3)</source>
        <translation>Le site a échoué avec une erreur du serveur (%3)</translation>
    </message>
    <message>
        <source>The web server&apos;s error log says why (for example /var/log/apache2/error.log or /var/log/nginx/error.log).</source>
        <translation>Le journal d’erreurs du serveur web en donne la raison (par exemple /var/log/apache2/error.log ou /var/log/nginx/error.log).</translation>
    </message>
    <message>
        <source>No Response from Quillet Module</source>
        <translation>Pas de réponse du module Quillet</translation>
    </message>
    <message>
        <source>Quillet logged in to the control panel at %4, but the quillet add-on did not answer its commands</source>
        <translation>Quillet s’est connecté au panneau de contrôle à %4, mais l’add-on quillet n’a pas répondu à ses commandes</translation>
    </message>
    <message>
        <source>Make sure the add-on is installed and up to date: press “How to Install”.</source>
        <translation>Vérifiez que l’add-on est installé et à jour&#xa0;: appuyez sur «&#xa0;Comment l’installer&#xa0;».</translation>
    </message>
    <message>
        <source>How to Install</source>
        <translation>Comment l’installer</translation>
    </message>
    <message>
        <source>%1 gave an answer Quillet cannot read</source>
        <translation>Quillet ne peut pas lire la réponse de %1</translation>
    </message>
    <message>
        <source>The site&apos;s answer could not be read</source>
        <translation>La réponse du site est illisible</translation>
    </message>
    <message>
        <source>The site&apos;s answer could not be read (%3)</source>
        <translation>La réponse du site est illisible (%3)</translation>
    </message>
    <message>
        <source>Something on the server may have written into it (a PHP warning, another add-on); the web server&apos;s error log may say more.</source>
        <translation>Quelque chose sur le serveur y a peut-être écrit (un avertissement PHP, un autre add-on)&#xa0;; le journal d’erreurs du serveur web en dira peut-être plus.</translation>
    </message>
    <message>
        <source>Quillet Helper was stopping</source>
        <translation>Quillet Helper était en train de s’arrêter</translation>
    </message>
    <message>
        <source>Connect again and make the change again.</source>
        <translation>Reconnectez-vous et refaites la modification.</translation>
    </message>
    <message>
        <source>Someone else changed it on %1</source>
        <translation>Quelqu’un d’autre l’a modifié sur %1</translation>
    </message>
    <message>
        <source>Someone changed it on the site since you opened it</source>
        <translation>Quelqu’un l’a modifié sur le site depuis que vous l’avez ouvert</translation>
    </message>
    <message>
        <source>Your version is kept in Recovered: compare the two before you save again.</source>
        <translation>Votre version est gardée dans «&#xa0;Recovered&#xa0;»&#xa0;: comparez les deux avant d’enregistrer à nouveau.</translation>
    </message>
    <message>
        <source>Your role on %1 does not allow this</source>
        <translation>Votre rôle sur %1 ne le permet pas</translation>
    </message>
    <message>
        <source>Your role on the site does not allow this</source>
        <translation>Votre rôle sur le site ne le permet pas</translation>
    </message>
    <message>
        <source>Ask the site&apos;s administrator to give your role this right (Members → Roles in the control panel).</source>
        <translation>Demandez à l’administrateur du site de donner ce droit à votre rôle (Members → Roles dans le panneau de contrôle).</translation>
    </message>
    <message>
        <source>%1 does not take this name or value</source>
        <translation>%1 n’accepte pas ce nom ou cette valeur</translation>
    </message>
    <message>
        <source>The site does not take this name or value</source>
        <translation>Le site n’accepte pas ce nom ou cette valeur</translation>
    </message>
    <message>
        <source>Choose another one.</source>
        <translation>Choisissez-en un autre.</translation>
    </message>
    <message>
        <source>Not found on %1</source>
        <translation>Introuvable sur %1</translation>
    </message>
    <message>
        <source>The site has no such item, or none your role may see</source>
        <translation>Le site n’a aucun élément de ce nom, ou aucun que votre rôle puisse voir</translation>
    </message>
    <message>
        <source>Someone may have renamed or removed it on the site; the folder shows what the site holds when you open it again.</source>
        <translation>Quelqu’un l’a peut-être renommé ou supprimé sur le site&#xa0;; le dossier montre ce que contient le site quand vous le rouvrez.</translation>
    </message>
    <message>
        <source>Too large for %1</source>
        <translation>Trop volumineux pour %1</translation>
    </message>
    <message>
        <source>It is larger than the site takes</source>
        <translation>Il dépasse la taille que le site accepte</translation>
    </message>
    <message>
        <source>Make it smaller, or split it in two.</source>
        <translation>Réduisez-le, ou coupez-le en deux.</translation>
    </message>
    <message>
        <source>Login Problem</source>
        <translation>Problème de connexion</translation>
    </message>
    <message>
        <source>Quillet was not able to log you in to %4 with these login details</source>
        <translation>Quillet n’a pas pu vous connecter à %4 avec ces identifiants</translation>
    </message>
    <message>
        <source>Quillet was not able to log you in to %4 with these login details (%3)</source>
        <translation>Quillet n’a pas pu vous connecter à %4 avec ces identifiants (%3)</translation>
    </message>
    <message>
        <source>Check the user name and the password (those you log in to the control panel with), then connect again.</source>
        <translation>Vérifiez le nom d’utilisateur et le mot de passe (ceux avec lesquels vous vous connectez au panneau de contrôle), puis reconnectez-vous.</translation>
    </message>
    <message>
        <source>%1 asks for a two-factor code</source>
        <translation>%1 demande un code à deux facteurs</translation>
    </message>
    <message>
        <source>The control panel at %4 asks %5 for the code of their two-factor login</source>
        <translation>Le panneau de contrôle à %4 demande à %5 le code de sa connexion à deux facteurs</translation>
    </message>
    <message>
        <source>The control panel at %4 asks %5 for the code of their two-factor login (%3)</source>
        <translation>Le panneau de contrôle à %4 demande à %5 le code de sa connexion à deux facteurs (%3)</translation>
    </message>
    <message>
        <source>Type the code your authenticator app shows now, then press “Log In”.</source>
        <translation>Saisissez le code que votre application d’authentification affiche maintenant, puis appuyez sur «&#xa0;Se connecter&#xa0;».</translation>
    </message>
    <message>
        <source>%1 does not let %5 in</source>
        <translation>%1 refuse l’accès à %5</translation>
    </message>
    <message>
        <source>The site has banned this member or this computer&apos;s address</source>
        <translation>Le site a banni ce membre ou l’adresse de cet ordinateur</translation>
    </message>
    <message>
        <source>The site has banned this member or this computer&apos;s address (%3)</source>
        <translation>Le site a banni ce membre ou l’adresse de cet ordinateur (%3)</translation>
    </message>
    <message>
        <source>Ask the site&apos;s administrator to lift the ban.</source>
        <translation>Demandez à l’administrateur du site de lever le bannissement.</translation>
    </message>
    <message>
        <source>%5 may not edit templates on %1</source>
        <translation>%5 ne peut pas modifier de templates sur %1</translation>
    </message>
    <message>
        <source>The role of %5 on the site may edit no templates, so Quillet has nothing to show</source>
        <translation>Le rôle de %5 sur le site ne peut modifier aucun template&#xa0;: Quillet n’a donc rien à montrer</translation>
    </message>
    <message>
        <source>Log in as a member whose role may edit templates, or ask the site&apos;s administrator to give the role template groups (Members → Roles, CP Access).</source>
        <translation>Connectez-vous avec un membre dont le rôle peut modifier des templates, ou demandez à l’administrateur du site de donner des groupes de templates au rôle (Members → Roles, CP Access).</translation>
    </message>
    <message>
        <source>The quillet add-on is not installed on %1</source>
        <translation>L’add-on quillet n’est pas installé sur %1</translation>
    </message>
    <message>
        <source>The add-on&apos;s files are on the site, but ExpressionEngine has not installed it, so nothing answers Quillet</source>
        <translation>Les fichiers de l’add-on sont sur le site, mais ExpressionEngine ne l’a pas installé&#xa0;: rien ne répond donc à Quillet</translation>
    </message>
    <message>
        <source>In the control panel, open Add-Ons and press Install beside Quillet, then connect again.</source>
        <translation>Dans le panneau de contrôle, ouvrez Add-Ons et appuyez sur Install à côté de Quillet, puis reconnectez-vous.</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Plus tard</translation>
    </message>
    <message>
        <source>The quillet add-on on %1 needs updating</source>
        <translation>L’add-on quillet sur %1 doit être mis à jour</translation>
    </message>
    <message>
        <source>The add-on on the site speaks another version of Quillet&apos;s protocol than this Quillet</source>
        <translation>L’add-on du site parle une autre version du protocole de Quillet que ce Quillet</translation>
    </message>
    <message>
        <source>Put the add-on that came with this Quillet on the site, then connect again.</source>
        <translation>Mettez sur le site l’add-on fourni avec ce Quillet, puis reconnectez-vous.</translation>
    </message>
    <message>
        <source>Download Module</source>
        <translation>Télécharger le module</translation>
    </message>
    <message>
        <source>How to Update</source>
        <translation>Comment le mettre à jour</translation>
    </message>
    <message>
        <source>Invalid Login Details</source>
        <translation>Identifiants non valides</translation>
    </message>
    <message>
        <source>Press Edit and fill it in.</source>
        <translation>Appuyez sur «&#xa0;Modifier&#xa0;» et remplissez le champ.</translation>
    </message>
    <message>
        <source>You have not entered a control panel URL for this site.</source>
        <translation>Vous n’avez pas saisi d’URL de panneau de contrôle pour ce site.</translation>
    </message>
    <message>
        <source>You have not entered a username for this site.</source>
        <translation>Vous n’avez pas saisi de nom d’utilisateur pour ce site.</translation>
    </message>
    <message>
        <source>You have not entered a password for this site.</source>
        <translation>Vous n’avez pas saisi de mot de passe pour ce site.</translation>
    </message>
    <message>
        <source>No control panel login at this address</source>
        <translation>Aucune connexion au panneau de contrôle à cette adresse</translation>
    </message>
    <message>
        <source>%4 did not answer with ExpressionEngine&apos;s login page</source>
        <translation>%4 n’a pas répondu avec la page de connexion d’ExpressionEngine</translation>
    </message>
    <message>
        <source>%4 did not answer with ExpressionEngine&apos;s login page (%3)</source>
        <translation>%4 n’a pas répondu avec la page de connexion d’ExpressionEngine (%3)</translation>
    </message>
    <message>
        <source>On ExpressionEngine 6 and 7 the control panel is admin.php at the site&apos;s root (https://example.com/admin.php); older sites may have it in system/. Edit the site and type the address you log in at in your browser.</source>
        <translation>Avec ExpressionEngine 6 et 7, le panneau de contrôle est admin.php à la racine du site (https://example.com/admin.php)&#xa0;; les sites plus anciens peuvent l’avoir dans system/. Modifiez le site et saisissez l’adresse à laquelle vous vous connectez dans votre navigateur.</translation>
    </message>
    <message>
        <source>Where Is My Control Panel?</source>
        <translation>Où est mon panneau de contrôle&#xa0;?</translation>
    </message>
    <message>
        <source>File Sync is Not Supported</source>
        <translation>La synchronisation des fichiers n’est pas prise en charge</translation>
    </message>
    <message>
        <source>To use Quillet with %1 you must synchronize your templates and turn off ExpressionEngine&apos;s built-in file sync</source>
        <translation>Pour utiliser Quillet avec %1, vous devez synchroniser vos templates et désactiver la synchronisation des fichiers intégrée à ExpressionEngine</translation>
    </message>
    <message>
        <source>Press “Tell me how” for the steps.</source>
        <translation>Appuyez sur «&#xa0;Comment faire&#xa0;» pour voir les étapes.</translation>
    </message>
    <message>
        <source>Tell me how</source>
        <translation>Comment faire</translation>
    </message>
    <message>
        <source>No Site Default Template Group Set</source>
        <translation>Aucun groupe de templates par défaut</translation>
    </message>
    <message>
        <source>%1 is connected, but the site has no default template group, so its home page (its address without a path) has no template to show</source>
        <translation>%1 est connecté, mais le site n’a aucun groupe de templates par défaut&#xa0;: sa page d’accueil (son adresse sans chemin) n’a donc aucun template à afficher</translation>
    </message>
    <message>
        <source>In the control panel, open Templates, edit the group whose index template is to be the home page and turn on “Make default group?”. Quillet&apos;s Preferences can turn this warning off.</source>
        <translation>Dans le panneau de contrôle, ouvrez Templates, modifiez le groupe dont le template index doit être la page d’accueil et activez «&#xa0;Make default group?&#xa0;». Les préférences de Quillet permettent de désactiver cet avertissement.</translation>
    </message>
    <message>
        <source>Mount Failed</source>
        <translation>Échec du montage</translation>
    </message>
    <message>
        <source>Quillet logged in to %1, but could not mount its volume</source>
        <translation>Quillet s’est connecté à %1, mais n’a pas pu monter son volume</translation>
    </message>
    <message>
        <source>Quillet logged in to %1, but could not mount its volume (%3)</source>
        <translation>Quillet s’est connecté à %1, mais n’a pas pu monter son volume (%3)</translation>
    </message>
    <message>
        <source>Another volume of the same name may still be mounted: eject it in your file manager (or run “fusermount3 -u” on it), then connect again.</source>
        <translation>Un autre volume du même nom est peut-être encore monté&#xa0;: éjectez-le dans votre gestionnaire de fichiers (ou lancez «&#xa0;fusermount3 -u&#xa0;» dessus), puis reconnectez-vous.</translation>
    </message>
    <message>
        <source>Connection Failed</source>
        <translation>Échec de la connexion</translation>
    </message>
    <message>
        <source>Quillet Helper stopped before it could connect to %1</source>
        <translation>Quillet Helper s’est arrêté avant d’avoir pu se connecter à %1</translation>
    </message>
    <message>
        <source>Quillet Helper stopped before it could connect to %1.

Its last message was: %3</source>
        <translation>Quillet Helper s’est arrêté avant d’avoir pu se connecter à %1.

Son dernier message était&#xa0;: %3</translation>
    </message>
    <message>
        <source>Connect again; should it stop again, its last message says why.</source>
        <translation>Reconnectez-vous&#xa0;; s’il s’arrête encore, son dernier message dira pourquoi.</translation>
    </message>
    <message>
        <source>Connection Ended</source>
        <translation>Connexion terminée</translation>
    </message>
    <message>
        <source>Quillet Helper for %1 stopped unexpectedly, so its volume was closed</source>
        <translation>Quillet Helper pour %1 s’est arrêté de façon inattendue&#xa0;: son volume a donc été fermé</translation>
    </message>
    <message>
        <source>Quillet Helper for %1 stopped unexpectedly, so its volume was closed.

Its last message was: %3</source>
        <translation>Quillet Helper pour %1 s’est arrêté de façon inattendue&#xa0;: son volume a donc été fermé.

Son dernier message était&#xa0;: %3</translation>
    </message>
    <message>
        <source>A save made after that failed, and your editor still holds its text: connect again, then save it again.</source>
        <translation>Un enregistrement fait ensuite a échoué, et votre éditeur a toujours son texte&#xa0;: reconnectez-vous, puis enregistrez à nouveau.</translation>
    </message>
    <message>
        <source>%1 did not accept the two-factor code</source>
        <translation>%1 n’a pas accepté le code à deux facteurs</translation>
    </message>
    <message>
        <source>The control panel at %4 did not accept the two-factor code given for %5</source>
        <translation>Le panneau de contrôle à %4 n’a pas accepté le code à deux facteurs donné pour %5</translation>
    </message>
    <message>
        <source>A code lasts only half a minute: type the one your authenticator app shows now, then press “Log In”.</source>
        <translation>Un code ne dure qu’une demi-minute&#xa0;: saisissez celui que votre application d’authentification affiche maintenant, puis appuyez sur «&#xa0;Se connecter&#xa0;».</translation>
    </message>
    <message>
        <source>A request to %1 failed</source>
        <translation>Une requête vers %1 a échoué</translation>
    </message>
    <message>
        <source>A request of Quillet&apos;s to the site failed</source>
        <translation>Une requête de Quillet vers le site a échoué</translation>
    </message>
    <message>
        <source>A request of Quillet&apos;s to the site failed (%3)</source>
        <translation>Une requête de Quillet vers le site a échoué (%3)</translation>
    </message>
    <message>
        <source>Eject the site and connect again; Quillet Helper&apos;s log says more (journalctl -t quillet-fuse-helper).</source>
        <translation>Éjectez le site et reconnectez-le&#xa0;; le journal de Quillet Helper en dit plus (journalctl -t quillet-fuse-helper).</translation>
    </message>
</context>
<context>
    <name>ValueTransformers</name>
    <message>
        <source>Leave the user name and password out of the address: type them into their own fields below, where the password is kept in your keyring.</source>
        <translation>Retirez le nom d’utilisateur et le mot de passe de l’adresse&#xa0;: saisissez-les dans leurs propres champs ci-dessous, où le mot de passe est gardé dans votre trousseau de clés.</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>Another Quillet (process %1) is already open with your list of sites, in another session of yours. Quit that one first, then open Quillet here again.</source>
        <translation>Un autre Quillet (processus %1) est déjà ouvert avec votre liste de sites, dans une autre de vos sessions. Quittez-le d’abord, puis rouvrez Quillet ici.</translation>
    </message>
    <message>
        <source>Another Quillet is already open with your list of sites, in another session of yours. Quit that one first, then open Quillet here again.</source>
        <translation>Un autre Quillet est déjà ouvert avec votre liste de sites, dans une autre de vos sessions. Quittez-le d’abord, puis rouvrez Quillet ici.</translation>
    </message>
    <message>
        <source>Quillet could not lock its list of sites (%1), so it cannot tell whether another Quillet is using it.</source>
        <translation>Quillet n’a pas pu verrouiller sa liste de sites (%1)&#xa0;: il ne peut donc pas savoir si un autre Quillet l’utilise.</translation>
    </message>
    <message>
        <source>Quillet Is Already Open</source>
        <translation>Quillet est déjà ouvert</translation>
    </message>
</context>
<context>
    <name>quillet::manager::EESiteProfile</name>
    <message>
        <source>Eject</source>
        <translation>Éjecter</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
</context>
<context>
    <name>quillet::manager::FWKAppDelegate</name>
    <message>
        <source>About Quillet</source>
        <translation>À propos de Quillet</translation>
    </message>
    <message>
        <source>&lt;b&gt;Quillet&lt;/b&gt;&lt;p&gt;Edit the templates of your ExpressionEngine sites as ordinary files.&lt;/p&gt;</source>
        <translation>&lt;b&gt;Quillet&lt;/b&gt;&lt;p&gt;Modifiez les templates de vos sites ExpressionEngine comme des fichiers ordinaires.&lt;/p&gt;</translation>
    </message>
    <message>
        <source>Quillet Is Still Running</source>
        <translation>Quillet est toujours ouvert</translation>
    </message>
    <message>
        <source>Your site stays connected. Open Quillet again to eject it or to quit.</source>
        <translation>Votre site reste connecté. Rouvrez Quillet pour l’éjecter ou pour quitter.</translation>
    </message>
    <message>
        <source>Show Quillet</source>
        <translation>Afficher Quillet</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1&#xa0;: %2</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
    <message>
        <source>&amp;Eject</source>
        <translation>&amp;Éjecter</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Connecter</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion…</translation>
    </message>
    <message numerus="yes">
        <source>Your %n sites stay connected. Open Quillet again to eject them or to quit.</source>
        <translation>
            <numerusform>Votre site reste connecté. Rouvrez Quillet pour l’éjecter ou pour quitter.</numerusform>
            <numerusform>Vos %n sites restent connectés. Rouvrez Quillet pour les éjecter ou pour quitter.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>quillet::manager::FWKSecureTextField</name>
    <message>
        <source>A password is saved; what you type replaces it</source>
        <translation>Un mot de passe est enregistré&#xa0;; ce que vous saisissez le remplace</translation>
    </message>
    <message>
        <source>No password is saved</source>
        <translation>Aucun mot de passe enregistré</translation>
    </message>
</context>
<context>
    <name>quillet::manager::FWKSourceList</name>
    <message>
        <source>Sites</source>
        <translation>Sites</translation>
    </message>
</context>
<context>
    <name>quillet::manager::FileNotifications</name>
    <message>
        <source>Open Recovered Folder</source>
        <translation>Ouvrir le dossier Recovered</translation>
    </message>
    <message>
        <source>%1: “%2” changed on the site</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» a changé sur le site</translation>
    </message>
    <message>
        <source>%1 in %2 was changed on the site since you opened it; your version is in Recovered.</source>
        <translation>%1 dans %2 a été modifié sur le site depuis que vous l’avez ouvert&#xa0;; votre version est dans «&#xa0;Recovered&#xa0;».</translation>
    </message>
    <message>
        <source>Open Recovered</source>
        <translation>Ouvrir Recovered</translation>
    </message>
    <message>
        <source>%1: “%2” was edited on the site</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» a été modifié sur le site</translation>
    </message>
    <message>
        <source>%1 was changed on the site; reload it in your editor.</source>
        <translation>%1 a été modifié sur le site&#xa0;; rechargez-le dans votre éditeur.</translation>
    </message>
    <message>
        <source>%1 changed %2 on the site; reload it in your editor.</source>
        <translation>%1 a modifié %2 sur le site&#xa0;; rechargez-le dans votre éditeur.</translation>
    </message>
    <message>
        <source>%1: “%2” was deleted on the site</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» a été supprimé sur le site</translation>
    </message>
    <message>
        <source>Putting %1 in the trash deleted it on the site, where no trash brings it back; its text is in Recovered.</source>
        <translation>Mettre %1 à la corbeille l’a supprimé sur le site, où aucune corbeille ne le fait revenir&#xa0;; son texte est dans «&#xa0;Recovered&#xa0;».</translation>
    </message>
    <message>
        <source>%1: a file stays on this computer</source>
        <translation>%1&#xa0;: un fichier reste sur cet ordinateur</translation>
    </message>
    <message>
        <source>%1 stays on this computer: ExpressionEngine has no template type for it.</source>
        <translation>%1 reste sur cet ordinateur&#xa0;: ExpressionEngine n’a aucun type de template pour lui.</translation>
    </message>
    <message>
        <source>%1: “%2” is now the site&apos;s</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» appartient désormais au site</translation>
    </message>
    <message>
        <source>Someone made %1 on the site. Your file of that name, which stayed on this computer, was moved to Recovered.</source>
        <translation>Quelqu’un a créé %1 sur le site. Votre fichier du même nom, resté sur cet ordinateur, a été déplacé dans «&#xa0;Recovered&#xa0;».</translation>
    </message>
    <message>
        <source>%1: connected again</source>
        <translation>%1&#xa0;: de nouveau connecté</translation>
    </message>
    <message>
        <source>The site answers again, and saves reach it.</source>
        <translation>Le site répond de nouveau, et les enregistrements lui parviennent.</translation>
    </message>
    <message>
        <source>%1: “%2” was not saved</source>
        <translation>%1&#xa0;: «&#xa0;%2&#xa0;» n’a pas été enregistré</translation>
    </message>
    <message>
        <source>Its text could not be kept on this computer either: save it somewhere else before you close your editor.</source>
        <translation>Son texte n’a pas pu être gardé non plus sur cet ordinateur&#xa0;: enregistrez-le ailleurs avant de fermer votre éditeur.</translation>
    </message>
    <message>
        <source>%1: connection lost</source>
        <translation>%1&#xa0;: connexion perdue</translation>
    </message>
    <message>
        <source>The site could not be reached. Saves fail until it can.</source>
        <translation>Le site est injoignable. Les enregistrements échouent jusqu’à ce qu’il le redevienne.</translation>
    </message>
    <message>
        <source>The site could not be reached (%1). Saves fail until it can; their text is kept in the Recovered folder.</source>
        <translation>Le site est injoignable (%1). Les enregistrements échouent jusqu’à ce qu’il le redevienne&#xa0;; leur texte est gardé dans le dossier «&#xa0;Recovered&#xa0;».</translation>
    </message>
    <message>
        <source>Merge…</source>
        <translation>Fusionner…</translation>
    </message>
    <message>
        <source>Show Differences</source>
        <translation>Afficher les différences</translation>
    </message>
    <message>
        <source>Keep Mine</source>
        <translation>Garder la mienne</translation>
    </message>
    <message numerus="yes">
        <source>%1 and %n more</source>
        <translation>
            <numerusform>%1 et %n autre</numerusform>
            <numerusform>%1 et %n autres</numerusform>
        </translation>
    </message>
    <message>
        <source>, </source>
        <translation>, </translation>
    </message>
    <message>
        <source>Before either change</source>
        <translation>Avant les deux modifications</translation>
    </message>
    <message>
        <source>Your version</source>
        <translation>Votre version</translation>
    </message>
    <message>
        <source>On the site</source>
        <translation>Sur le site</translation>
    </message>
    <message>
        <source>%1: your version of “%2” is on the site</source>
        <translation>%1&#xa0;: votre version de «&#xa0;%2&#xa0;» est sur le site</translation>
    </message>
    <message>
        <source>The text it replaced is kept in Recovered as %1.</source>
        <translation>Le texte remplacé est gardé dans «&#xa0;Recovered&#xa0;» sous le nom %1.</translation>
    </message>
    <message>
        <source>%1: your version of “%2” was not sent</source>
        <translation>%1&#xa0;: votre version de «&#xa0;%2&#xa0;» n’a pas été envoyée</translation>
    </message>
    <message>
        <source>Nothing on the site changed: %1.</source>
        <translation>Rien n’a changé sur le site&#xa0;: %1.</translation>
    </message>
</context>
<context>
    <name>quillet::manager::LoginPage</name>
    <message>
        <source>“%1” is not the address of a web site: a control panel URL starts with http:// or https://.</source>
        <translation>«&#xa0;%1&#xa0;» n’est pas l’adresse d’un site web&#xa0;: une URL de panneau de contrôle commence par http:// ou https://.</translation>
    </message>
    <message>
        <source>No web browser could be opened.</source>
        <translation>Aucun navigateur web n’a pu être ouvert.</translation>
    </message>
    <message>
        <source>Quillet could not reach the control panel at “%1”, or it showed no login form. Check the address and your connection, then try again.</source>
        <translation>Quillet n’a pas pu joindre le panneau de contrôle à «&#xa0;%1&#xa0;», ou il n’a montré aucun formulaire de connexion. Vérifiez l’adresse et votre connexion, puis réessayez.</translation>
    </message>
    <message>
        <source>The login page that comes with Quillet is missing (%1).</source>
        <translation>La page de connexion fournie avec Quillet est absente (%1).</translation>
    </message>
    <message>
        <source>Quillet could not write its login page to “%1”.</source>
        <translation>Quillet n’a pas pu écrire sa page de connexion dans «&#xa0;%1&#xa0;».</translation>
    </message>
</context>
<context>
    <name>quillet::manager::MainWindow</name>
    <message>
        <source>Add a site</source>
        <translation>Ajouter un site</translation>
    </message>
    <message>
        <source>Remove the selected site</source>
        <translation>Supprimer le site sélectionné</translation>
    </message>
    <message>
        <source>Edit</source>
        <translation>Modifier</translation>
    </message>
    <message>
        <source>Edit the site&apos;s address, user name and password</source>
        <translation>Modifier l’adresse, le nom d’utilisateur et le mot de passe du site</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Connecter</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>&amp;New Site</source>
        <translation>&amp;Nouveau site</translation>
    </message>
    <message>
        <source>&amp;Remove Site…</source>
        <translation>&amp;Supprimer le site…</translation>
    </message>
    <message>
        <source>&amp;Connect</source>
        <translation>&amp;Connecter</translation>
    </message>
    <message>
        <source>&amp;Show in File Manager</source>
        <translation>&amp;Afficher dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>&amp;Log In to Control Panel</source>
        <translation>Se connecter au &amp;panneau de contrôle</translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation>&amp;Fermer la fenêtre</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Édition</translation>
    </message>
    <message>
        <source>&amp;Edit Site</source>
        <translation>&amp;Modifier le site</translation>
    </message>
    <message>
        <source>&amp;Preferences…</source>
        <translation>&amp;Préférences…</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>Fe&amp;nêtre</translation>
    </message>
    <message>
        <source>&amp;Site List</source>
        <translation>&amp;Liste des sites</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>&amp;Frequently Asked Questions</source>
        <translation>&amp;Questions fréquentes</translation>
    </message>
    <message>
        <source>&amp;Support</source>
        <translation>A&amp;ssistance</translation>
    </message>
    <message>
        <source>&amp;Release Notes</source>
        <translation>&amp;Notes de version</translation>
    </message>
    <message>
        <source>&amp;About Quillet</source>
        <translation>À &amp;propos de Quillet</translation>
    </message>
</context>
<context>
    <name>quillet::manager::PreferenceController</name>
    <message>
        <source>Quillet Preferences</source>
        <translation>Préférences de Quillet</translation>
    </message>
    <message>
        <source>&amp;Warn when a site has no default template group</source>
        <translation>&amp;Avertir quand un site n’a pas de groupe de templates par défaut</translation>
    </message>
    <message>
        <source>&amp;Open the site&apos;s folder when it connects</source>
        <translation>&amp;Ouvrir le dossier du site à sa connexion</translation>
    </message>
    <message>
        <source>&amp;Live mode: don&apos;t keep templates in memory</source>
        <translation>Mode &amp;direct&#xa0;: ne pas garder les templates en mémoire</translation>
    </message>
    <message>
        <source>&amp;Check the site for changes before saving</source>
        <translation>&amp;Vérifier les modifications sur le site avant d’enregistrer</translation>
    </message>
    <message>
        <source>Tells you when a site you connect has no default template group.</source>
        <translation>Vous prévient quand un site que vous connectez n’a pas de groupe de templates par défaut.</translation>
    </message>
    <message>
        <source>Opens the mounted volume in your file manager.</source>
        <translation>Ouvre le volume monté dans votre gestionnaire de fichiers.</translation>
    </message>
    <message>
        <source>Every read asks the site again, for sites that others edit at the same time. Takes effect at the next connection.</source>
        <translation>Chaque lecture interroge à nouveau le site, pour les sites que d’autres modifient en même temps. Prend effet à la prochaine connexion.</translation>
    </message>
    <message>
        <source>A change a colleague made since you opened an item is never saved over: a current quillet add-on checks each save as it writes it. An older add-on is asked first (one more request per save); turn this off there only if nobody else edits your site. Takes effect at the next connection.</source>
        <translation>Une modification faite par un collègue depuis que vous avez ouvert un élément n’est jamais écrasée&#xa0;: un add-on quillet récent vérifie chaque enregistrement en l’écrivant. Un add-on plus ancien est interrogé d’abord (une requête de plus par enregistrement)&#xa0;; ne désactivez cette option que si personne d’autre ne modifie votre site. Prend effet à la prochaine connexion.</translation>
    </message>
    <message>
        <source>Loo&amp;k for changes on the site every %1 seconds</source>
        <translation>&amp;Rechercher les modifications sur le site toutes les %1 secondes</translation>
    </message>
    <message>
        <source>0 (never)</source>
        <translation>0 (jamais)</translation>
    </message>
    <message>
        <source>Seconds between two looks for changes on the site</source>
        <translation>Secondes entre deux recherches de modifications sur le site</translation>
    </message>
    <message>
        <source>While a site is mounted, Quillet asks it this often what others changed, so your folders show it and an editor holding a changed file is told. 0 turns it off. Takes effect at the next connection.</source>
        <translation>Tant qu’un site est monté, Quillet lui demande à ce rythme ce que d’autres ont modifié&#xa0;: vos dossiers le montrent, et un éditeur qui a un fichier modifié est prévenu. 0 désactive cette recherche. Prend effet à la prochaine connexion.</translation>
    </message>
</context>
<context>
    <name>quillet::manager::ProfileEditView</name>
    <message>
        <source>Site Details</source>
        <translation>Détails du site</translation>
    </message>
    <message>
        <source>Type your site&apos;s address; Quillet finds its control panel.</source>
        <translation>Saisissez l’adresse de votre site&#xa0;; Quillet trouve son panneau de contrôle.</translation>
    </message>
    <message>
        <source>&amp;WEB SITE</source>
        <translation>&amp;SITE WEB</translation>
    </message>
    <message>
        <source>Web site</source>
        <translation>Site web</translation>
    </message>
    <message>
        <source>www.example.com</source>
        <translation>www.example.com</translation>
    </message>
    <message>
        <source>C&amp;ONTROL PANEL URL</source>
        <translation>URL DU &amp;PANNEAU DE CONTRÔLE</translation>
    </message>
    <message>
        <source>Control panel URL</source>
        <translation>URL du panneau de contrôle</translation>
    </message>
    <message>
        <source>http://www.example.com/admin.php</source>
        <translation>http://www.example.com/admin.php</translation>
    </message>
    <message>
        <source>&amp;USERNAME</source>
        <translation>NOM D’&amp;UTILISATEUR</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Nom d’utilisateur</translation>
    </message>
    <message>
        <source>Control panel user name</source>
        <translation>Nom d’utilisateur du panneau de contrôle</translation>
    </message>
    <message>
        <source>&amp;PASSWORD</source>
        <translation>&amp;MOT DE PASSE</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Connect when I lo&amp;g in</source>
        <translation>Connecter à l’ou&amp;verture de session</translation>
    </message>
    <message>
        <source>Quillet starts when you log in and connects this site as soon as your keyring is unlocked and the network is up.</source>
        <translation>Quillet démarre à l’ouverture de votre session et connecte ce site dès que votre trousseau de clés est déverrouillé et que le réseau est disponible.</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Looking for the control panel of %1…</source>
        <translation>Recherche du panneau de contrôle de %1…</translation>
    </message>
</context>
<context>
    <name>quillet::manager::ProfileView</name>
    <message>
        <source>CONTROL PANEL</source>
        <translation>PANNEAU DE CONTRÔLE</translation>
    </message>
    <message>
        <source>Control panel</source>
        <translation>Panneau de contrôle</translation>
    </message>
    <message>
        <source>USERNAME</source>
        <translation>NOM D’UTILISATEUR</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>Nom d’utilisateur</translation>
    </message>
    <message>
        <source>PASSWORD</source>
        <translation>MOT DE PASSE</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>Mot de passe</translation>
    </message>
    <message>
        <source>Log In to Control Panel</source>
        <translation>Se connecter au panneau de contrôle</translation>
    </message>
    <message>
        <source>Opens the control panel in your web browser, logged in</source>
        <translation>Ouvre le panneau de contrôle dans votre navigateur web, déjà connecté</translation>
    </message>
    <message>
        <source>No site</source>
        <translation>Aucun site</translation>
    </message>
    <message>
        <source>—</source>
        <translation>—</translation>
    </message>
    <message>
        <source>None</source>
        <translation>Aucun</translation>
    </message>
    <message>
        <source>Saved, hidden</source>
        <translation>Enregistré, masqué</translation>
    </message>
    <message>
        <source>Connected, but the site does not answer</source>
        <translation>Connecté, mais le site ne répond pas</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Not connected</source>
        <translation>Non connecté</translation>
    </message>
    <message>
        <source>Saves fail until the site answers again; their text is kept in the Recovered folder.
%1</source>
        <translation>Les enregistrements échouent jusqu’à ce que le site réponde de nouveau&#xa0;; leur texte est gardé dans le dossier «&#xa0;Recovered&#xa0;».
%1</translation>
    </message>
    <message>
        <source>Icon of %1</source>
        <translation>Icône de %1</translation>
    </message>
</context>
<context>
    <name>quillet::manager::SiteListController</name>
    <message>
        <source>Cancel Connecting</source>
        <translation>Annuler la connexion</translation>
    </message>
    <message>
        <source>Eject &apos;%1&apos;</source>
        <translation>Éjecter «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>Show in File Manager</source>
        <translation>Afficher dans le gestionnaire de fichiers</translation>
    </message>
    <message>
        <source>Connect &apos;%1&apos;</source>
        <translation>Connecter «&#xa0;%1&#xa0;»</translation>
    </message>
    <message>
        <source>Connect When I Log In</source>
        <translation>Connecter à l’ouverture de session</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>Renommer</translation>
    </message>
</context>
<context>
    <name>quillet::manager::SiteListModel</name>
    <message>
        <source>The site cannot be reached: saves fail until it answers.</source>
        <translation>Le site est injoignable&#xa0;: les enregistrements échouent jusqu’à ce qu’il réponde.</translation>
    </message>
    <message>
        <source>SITES</source>
        <translation>SITES</translation>
    </message>
    <message>
        <source>Add New Site</source>
        <translation>Nouveau site</translation>
    </message>
</context>
<context>
    <name>quillet::manager::StartupController</name>
    <message>
        <source>Installing %1…</source>
        <translation>Installation de %1…</translation>
    </message>
    <message>
        <source>The request for the administrator&apos;s password was dismissed, so nothing was installed.</source>
        <translation>La demande du mot de passe administrateur a été fermée&#xa0;: rien n’a été installé.</translation>
    </message>
    <message>
        <source>Quillet could not get administrator rights to install it (the password was not accepted, or this account may not install software), so nothing was installed.</source>
        <translation>Quillet n’a pas pu obtenir les droits d’administrateur pour l’installer (le mot de passe n’a pas été accepté, ou ce compte ne peut pas installer de logiciels)&#xa0;: rien n’a été installé.</translation>
    </message>
    <message>
        <source>The installer (%1) failed with status %2.</source>
        <translation>Le programme d’installation (%1) a échoué avec le code %2.</translation>
    </message>
    <message>
        <source>The installer (%1) was stopped by signal %2.</source>
        <translation>Le programme d’installation (%1) a été arrêté par le signal %2.</translation>
    </message>
    <message>
        <source>The installer finished, but fusermount3 or /dev/fuse is still missing.</source>
        <translation>Le programme d’installation a terminé, mais fusermount3 ou /dev/fuse manque toujours.</translation>
    </message>
    <message>
        <source>The installer finished, but %1 is still version %2; Quillet needs %3 or later.</source>
        <translation>Le programme d’installation a terminé, mais %1 est toujours en version %2&#xa0;; Quillet nécessite %3 ou plus récent.</translation>
    </message>
    <message>
        <source>unknown</source>
        <translation>inconnue</translation>
    </message>
    <message>
        <source>%1 It said: “%2”</source>
        <translation>%1 Il a indiqué&#xa0;: «&#xa0;%2&#xa0;»</translation>
    </message>
</context>
<context>
    <name>quillet::manager::StatusIcon</name>
    <message>
        <source>&amp;Show Quillet</source>
        <translation>&amp;Afficher Quillet</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>Eject</source>
        <translation>Éjecter</translation>
    </message>
    <message>
        <source>No Sites Connected</source>
        <translation>Aucun site connecté</translation>
    </message>
</context>
</TS>
