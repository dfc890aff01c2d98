<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>Erreur de connexion réseau. Veuillez vérifier votre connexion et réessayer.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>Échec du téléchargement. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>Ouvrir lanceur</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Réessayer</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Avis</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Réparer plus tard</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Enregistrer</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>Vérification de la version du jeu...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>Les fichiers du jeu semblent endommagés. Veuillez retélécharger le jeu ou localiser manuellement son dossier.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>Vous utilisez la dernière version.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>Une nouvelle version est disponible. Voulez-vous la télécharger maintenant ?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>Rechercher des mises à jour du jeu</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>Vérification des ressources, veuillez patienter.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>Vérification terminée. Toutes les ressources sont intactes.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>Réparation des ressources du jeu...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>La réparation est terminée. Vous pouvez reprendre le jeu.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>Échec de la réparation. Une erreur inconnue a été détectée. Réessayez plus tard ou contactez le service client.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>Veuillez d'abord cliquer sur [Jouer] pour terminer la mise à jour avant d'utiliser cette fonction.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Réparer</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>Vérifier et réparer les fichiers du jeu ? Les ressources endommagées ou manquantes seront retéléchargées.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Vérifier</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Choisir un dossier</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>Choisir un autre dossier</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>Sélectionnez le dossier indiqué pour localiser les ressources du jeu déjà installées.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>Il s'agit du dossier du lanceur. Veuillez choisir un autre dossier pour installer le jeu.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>Le chemin contient des caractères non anglais ou spéciaux. Pour un fonctionnement optimal, renommez les dossiers du chemin en caractères anglais et réessayez.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>Fichiers du jeu introuvables. Aucune ressource existante n'a été trouvée.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>Localiser le jeu</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>Localisation...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>Fichiers du jeu trouvés. Vous pouvez continuer.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>Échec de la vérification des ressources. Veuillez retélécharger.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>Mise à jour réussie, redémarrage du client.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Mise à jour en cours, veuillez patienter.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Mise à jour du logiciel</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>Ressources corrompues. Veuillez retélécharger.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>Échec de l'extraction. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>Espace de stockage insuffisant</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>Échec du téléchargement : espace de stockage insuffisant</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Espace insuffisant, veuillez modifier le chemin d'installation dans les paramètres.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>Échec de l'écriture des fichiers du jeu. Veuillez vérifier le disque et réessayer.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>Fichier de ressources corrompu détecté. Veuillez retélécharger.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>Le jeu reste accessible pendant le pré-téléchargement</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>Espace requis</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>Espace disponible</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>Confirmer le téléchargement : pack de pré-téléchargement</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>La progression du pré-téléchargement sera enregistrée.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>Voulez-vous réduire dans la zone de notification ? Vous pouvez modifier ce choix dans [Paramètres &gt; Préférences].</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>Ne plus me le rappeler</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>Réduire dans la zone de notification</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>Fermer le lanceur</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>Veuillez choisir le chemin d'installation.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>Quitter le jeu</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>Supprimer les ressources du jeu</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>Ouvrir l'emplacement d'installation</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>En savoir plus &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>Vérification des ressources</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>Téléchargement en pause, cliquez pour reprendre.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Téléchargement...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Vitesse de téléchargement</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>Progression</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>Déjà installé ?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>Pré-téléchargement disponible</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Téléchargement terminé</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>Le pré-téléchargement de la nouvelle version est disponible. Cliquez pour télécharger.</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>Extraction des ressources...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Télécharger</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reprendre</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>Jouer</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>Le jeu est en cours.</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>Vous n'avez actuellement pas d'accès au test.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>Connexion réussie</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>Voulez-vous vraiment vous déconnecter ?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Se déconnecter</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>Saisissez le nom du compte</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Saisissez le mot de passe</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>Format du mot de passe invalide</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Échec de l'envoi : [%1]. Veuillez réessayer.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>Envoi réussi ! Votre ID de journal : [%1]. Copiez-le et contactez le service client.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>Limite d'envoi quotidienne atteinte</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>Envoyer les journaux du lanceur et du jeu pour aider le service client à analyser votre problème ?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>Envoyer</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>Envoi en cours, veuillez patienter</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>Copier l'ID du journal</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>Copié</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Nouvelle version disponible</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Version actuelle</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Mettre à jour</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Paramètres</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Préférences</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>Paramètres de téléchargement</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>Chemin d'installation du jeu</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Paramètres de démarrage</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>Paramètres de lancement</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>Lancer au démarrage du système</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>À la fermeture de la fenêtre</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>Langue d'affichage</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Recommandé</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>La nouvelle langue s'appliquera après le redémarrage du lanceur. Redémarrer maintenant ?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>Redémarrer</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Rechercher des mises à jour</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>Version actuelle</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>Envoyer les journaux</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>Veuillez d'abord quitter le jeu, puis réessayer.</translation>
    </message>
</context>
</TS>
