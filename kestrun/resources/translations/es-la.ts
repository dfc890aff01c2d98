<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_419" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>Error de conexión de red. Verifica tu conexión e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>Error en la descarga. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>Mostrar interfaz</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Reintentar</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Reparar más tarde</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Guardar</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>Comprobando la versión del juego...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>Los archivos del juego parecen estar dañados. Descarga el juego de nuevo o localiza la carpeta del juego manualmente.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>Ya tienes la versión más reciente.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>Hay una nueva versión disponible. ¿Quieres descargarla ahora?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>Buscar actualizaciones del juego</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>Descargar ahora</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>Comprobando recursos, espera un momento.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>Verificación completa. Todos los recursos están intactos.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>Reparando recursos del juego...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>La reparación ha finalizado. Puedes continuar el juego.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>La reparación falló. Se detectó un error desconocido. Inténtalo más tarde o contacta con atención al cliente.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>Haz clic en [Iniciar juego] para completar la actualización antes de usar esta función.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Reparar</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>¿Verificar y reparar los archivos del juego? Los recursos dañados o faltantes se descargarán de nuevo.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Comprobar ahora</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Seleccionar carpeta</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>Seleccionar otra carpeta</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>Puedes localizar los recursos del juego instalados seleccionando la carpeta correspondiente.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>Esta es la carpeta del lanzador. Selecciona otra carpeta para instalar el juego.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>La ruta contiene caracteres especiales o que no son del inglés. Para un funcionamiento óptimo, cambia el nombre de las carpetas de la ruta a caracteres en inglés e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>No se encontraron archivos del juego. No hay recursos del juego existentes.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>Localizar juego</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>Localizando...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>Archivos del juego encontrados. Ya puedes continuar.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>Error al verificar los recursos. Intenta descargar de nuevo.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>Actualización completada, reiniciando el cliente.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Actualizando, espera un momento.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Actualización de software</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>Recursos dañados. Vuelve a descargarlos.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>Error al extraer. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>Espacio de almacenamiento insuficiente</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>Error en la descarga: espacio de almacenamiento insuficiente</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Espacio insuficiente. Cambia la ruta de instalación en la configuración.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>No se pudieron escribir los archivos del juego. Revisa el disco e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>Se detectó un archivo de recursos dañado. Vuelve a descargarlo.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>Puedes jugar durante la descarga anticipada</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>Espacio necesario</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>Espacio disponible</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>Confirmar descarga: paquete de descarga anticipada</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>El progreso de la descarga anticipada se guardará.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>¿Quieres minimizar a la bandeja del sistema? Puedes cambiarlo en [Configuración &gt; Preferencias].</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>No volver a recordar</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>Minimizar a la bandeja del sistema</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>Cerrar el lanzador</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>Selecciona la ruta de instalación.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>Salir del juego</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>Borrar recursos del juego</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>Abrir ubicación de instalación</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>Ver más &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>Comprobando recursos</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>Descarga en pausa, haz clic para reanudar.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Descargando...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Velocidad de descarga</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>Progreso</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>¿Ya lo tienes instalado?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>Descarga anticipada disponible</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Descarga completa</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>Ya está disponible la descarga anticipada de la nueva versión. Haz clic para descargar.</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>Extrayendo recursos...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Descargar ahora</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Reanudar</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>Actualizar juego</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>Iniciar juego</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>El juego está en ejecución.</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>Actualmente no tienes acceso a la prueba.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>Inicio de sesión correcto</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>¿Seguro que quieres cerrar sesión?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Cerrar sesión</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Iniciar sesión</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>Introduce el nombre de cuenta</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Introduce la contraseña</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>Formato de contraseña no válido</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Error al subir: [%1]. Inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>¡Subida completada! Tu ID de registro: [%1]. Cópialo y contacta con atención al cliente.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>Se alcanzó el límite diario de subidas</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>¿Subir los registros del lanzador y del juego para que atención al cliente revise tu problema?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>Subir ahora</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>Subiendo, espera un momento</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>Copiar ID de registro</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>Copiado</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Nueva versión disponible</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Versión actual</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Actualizar ahora</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configuración</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferencias</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>Configuración de descarga</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>Ruta de instalación del juego</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Configuración de inicio</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>Parámetros de inicio</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>Iniciar con el sistema</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>Al cerrar la ventana</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>Idioma de la interfaz</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Recomendado</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>El nuevo idioma se aplicará al reiniciar el lanzador. ¿Reiniciar ahora?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>Reiniciar ahora</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Buscar actualizaciones</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>Versión actual</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>Subir registros</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>Cierra primero el juego e inténtalo de nuevo.</translation>
    </message>
</context>
</TS>
