<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR" sourcelanguage="en_US">
<context>
    <name>ui</name>
    <message>
        <source>Failed By NetError</source>
        <translation>Erro de conexão de rede. Verifique sua conexão e tente novamente.</translation>
    </message>
    <message>
        <source>Launcher Download Failed</source>
        <translation>Falha no download. Tente novamente.</translation>
    </message>
    <message>
        <source>Wake Up UI</source>
        <translation>Tela Principal</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Tentar novamente</translation>
    </message>
    <message>
        <source>Notice</source>
        <translation>Aviso</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Reparar depois</translation>
    </message>
    <message>
        <source>Save</source>
        <translation>Salvar</translation>
    </message>
    <message>
        <source>Game Check</source>
        <translation>Verificando a versão do jogo...</translation>
    </message>
    <message>
        <source>Game Resources Damaged</source>
        <translation>Os arquivos do jogo parecem estar danificados. Baixe o jogo novamente ou localize a pasta do jogo manualmente.</translation>
    </message>
    <message>
        <source>Game No Update</source>
        <translation>Você está usando a versão mais recente.</translation>
    </message>
    <message>
        <source>Game Update Available</source>
        <translation>Nova versão disponível. Deseja baixar agora?</translation>
    </message>
    <message>
        <source>Check For Game Updates</source>
        <translation>Verificar atualizações do jogo</translation>
    </message>
    <message>
        <source>Game Download Now</source>
        <translation>Baixar agora</translation>
    </message>
    <message>
        <source>Checking Resources Prompt</source>
        <translation>Verificando recursos, aguarde.</translation>
    </message>
    <message>
        <source>No Need Repair Game</source>
        <translation>Verificação concluída. Todos os recursos estão íntegros.</translation>
    </message>
    <message>
        <source>Do Repair Game</source>
        <translation>Reparando recursos do jogo...</translation>
    </message>
    <message>
        <source>Repair Game Success</source>
        <translation>O reparo foi concluído. Você pode continuar o jogo.</translation>
    </message>
    <message>
        <source>Repair Game Failed Unkown</source>
        <translation>Falha no reparo. Um erro desconhecido foi detectado. Tente novamente mais tarde ou entre em contato com o suporte.</translation>
    </message>
    <message>
        <source>Please Click [Start Game]</source>
        <translation>Clique em [Iniciar jogo] para concluir a atualização antes de usar este recurso.</translation>
    </message>
    <message>
        <source>Repair</source>
        <translation>Reparar</translation>
    </message>
    <message>
        <source>Repair Game Tips</source>
        <translation>Verificar e reparar os arquivos do jogo? Recursos danificados ou ausentes serão baixados novamente.</translation>
    </message>
    <message>
        <source>Check Now</source>
        <translation>Verificar agora</translation>
    </message>
    <message>
        <source>Select Directory</source>
        <translation>Selecionar pasta</translation>
    </message>
    <message>
        <source>Reselect Directory</source>
        <translation>Selecionar outra pasta</translation>
    </message>
    <message>
        <source>Locate Game Directory Text</source>
        <translation>Você pode localizar os recursos do jogo instalados selecionando a pasta correspondente.</translation>
    </message>
    <message>
        <source>Game Path Error With Launcher Dir</source>
        <translation>Esta é a pasta do inicializador. Selecione outra pasta para instalar o jogo.</translation>
    </message>
    <message>
        <source>Game Directory Exist Special Char</source>
        <translation>O caminho contém caracteres especiais ou que não são do inglês. Para o melhor desempenho, renomeie as pastas do caminho com caracteres em inglês e tente novamente.</translation>
    </message>
    <message>
        <source>Searching Game Directory Failed</source>
        <translation>Arquivos do jogo não encontrados. Nenhum recurso existente foi localizado.</translation>
    </message>
    <message>
        <source>Locate Game Directory</source>
        <translation>Localizar jogo</translation>
    </message>
    <message>
        <source>Searching Game Directory</source>
        <translation>Localizando...</translation>
    </message>
    <message>
        <source>Search Game Directory Success</source>
        <translation>Arquivos do jogo localizados. Você já pode continuar.</translation>
    </message>
    <message>
        <source>Launcher Verify Failed</source>
        <translation>Falha na verificação dos recursos. Tente baixar novamente.</translation>
    </message>
    <message>
        <source>Version Update Successful</source>
        <translation>Atualização concluída, reiniciando o cliente.</translation>
    </message>
    <message>
        <source>Updating</source>
        <translation>Atualizando, aguarde.</translation>
    </message>
    <message>
        <source>Software Update</source>
        <translation>Atualização de software</translation>
    </message>
    <message>
        <source>Resources Corrupted Text</source>
        <translation>Recursos corrompidos. Baixe novamente.</translation>
    </message>
    <message>
        <source>Extracting Resources Failed Tips</source>
        <translation>Falha na extração. Tente novamente.</translation>
    </message>
    <message>
        <source>Insufficient Storage Space</source>
        <translation>Espaço de armazenamento insuficiente</translation>
    </message>
    <message>
        <source>Download Failed: Insufficient Storage Space</source>
        <translation>Falha no download: espaço de armazenamento insuficiente</translation>
    </message>
    <message>
        <source>Insufficient Space</source>
        <translation>Espaço insuficiente. Altere o caminho de instalação nas configurações.</translation>
    </message>
    <message>
        <source>File Write Failed</source>
        <translation>Falha ao gravar os arquivos do jogo. Verifique o disco e tente novamente.</translation>
    </message>
    <message>
        <source>Resource File Is Corrupted</source>
        <translation>Arquivo de recursos corrompido detectado. Baixe novamente.</translation>
    </message>
    <message>
        <source>Game Accessible During Pre-Download</source>
        <translation>O jogo continua disponível durante o pré-download</translation>
    </message>
    <message>
        <source>Required Space</source>
        <translation>Espaço necessário</translation>
    </message>
    <message>
        <source>Available Space</source>
        <translation>Espaço disponível</translation>
    </message>
    <message>
        <source>Confirm Download: Pre-Download Pack</source>
        <translation>Confirmar download: pacote de pré-download</translation>
    </message>
    <message>
        <source>Pre-Download Progress Will Be Saved</source>
        <translation>O progresso do pré-download será salvo.</translation>
    </message>
    <message>
        <source>Modify Minimize To System Tray</source>
        <translation>Deseja minimizar para a bandeja do sistema? Você pode alterar isso em [Configurações &gt; Preferências].</translation>
    </message>
    <message>
        <source>Remind Me</source>
        <translation>Não lembrar novamente</translation>
    </message>
    <message>
        <source>Minimize To System Tray</source>
        <translation>Minimizar para a bandeja do sistema</translation>
    </message>
    <message>
        <source>Close Launcher</source>
        <translation>Fechar o inicializador</translation>
    </message>
    <message>
        <source>Select Installation Path</source>
        <translation>Selecione o caminho de instalação.</translation>
    </message>
    <message>
        <source>Exit Game</source>
        <translation>Sair do jogo</translation>
    </message>
    <message>
        <source>Clear Game Resources</source>
        <translation>Limpar recursos do jogo</translation>
    </message>
    <message>
        <source>Open Installation Location</source>
        <translation>Abrir local de instalação</translation>
    </message>
    <message>
        <source>Click More</source>
        <translation>Ver mais &gt;</translation>
    </message>
    <message>
        <source>Checking Resources</source>
        <translation>Verificando recursos</translation>
    </message>
    <message>
        <source>Download Paused, Click To Resume</source>
        <translation>Download pausado, clique para retomar.</translation>
    </message>
    <message>
        <source>Downloading</source>
        <translation>Baixando...</translation>
    </message>
    <message>
        <source>Download Speed</source>
        <translation>Velocidade de download</translation>
    </message>
    <message>
        <source>Download Progress</source>
        <translation>Progresso</translation>
    </message>
    <message>
        <source>Installed In Another Directory</source>
        <translation>Já instalado?</translation>
    </message>
    <message>
        <source>Pre-Download Available</source>
        <translation>Pré-download disponível</translation>
    </message>
    <message>
        <source>Download Complete</source>
        <translation>Download concluído</translation>
    </message>
    <message>
        <source>Pre-Download Available Tips</source>
        <translation>O pré-download da nova versão já está disponível. Clique para baixar.</translation>
    </message>
    <message>
        <source>Extracting Resources Tips</source>
        <translation>Extraindo recursos...</translation>
    </message>
    <message>
        <source>Download Now</source>
        <translation>Baixar agora</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>Retomar</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pausar</translation>
    </message>
    <message>
        <source>Game Update</source>
        <translation>Atualizar jogo</translation>
    </message>
    <message>
        <source>Start Game</source>
        <translation>Iniciar jogo</translation>
    </message>
    <message>
        <source>Game Running</source>
        <translation>O jogo está em execução.</translation>
    </message>
    <message>
        <source>You Do Not Currently Have Test Access</source>
        <translation>Você não tem acesso ao teste no momento.</translation>
    </message>
    <message>
        <source>Login Successful</source>
        <translation>Login realizado</translation>
    </message>
    <message>
        <source>Are You Sure You Want To Log Out</source>
        <translation>Tem certeza de que deseja sair?</translation>
    </message>
    <message>
        <source>Log Out</source>
        <translation>Sair</translation>
    </message>
    <message>
        <source>Log In</source>
        <translation>Entrar</translation>
    </message>
    <message>
        <source>Enter Account Name</source>
        <translation>Digite o nome da conta</translation>
    </message>
    <message>
        <source>Enter Password</source>
        <translation>Digite a senha</translation>
    </message>
    <message>
        <source>Invalid Password Format</source>
        <translation>Formato de senha inválido</translation>
    </message>
    <message>
        <source>Upload Failed</source>
        <translation>Falha no envio: [%1]. Tente novamente.</translation>
    </message>
    <message>
        <source>Upload Successfully</source>
        <translation>Envio concluído! Seu ID de log: [%1]. Copie-o e entre em contato com o suporte.</translation>
    </message>
    <message>
        <source>Upload Limits</source>
        <translation>Limite diário de envios atingido</translation>
    </message>
    <message>
        <source>Upload Log Tip</source>
        <translation>Enviar os logs do inicializador e do jogo para ajudar o suporte a analisar seu problema?</translation>
    </message>
    <message>
        <source>Upload Now</source>
        <translation>Enviar agora</translation>
    </message>
    <message>
        <source>Uploading, Please Wait</source>
        <translation>Enviando, aguarde</translation>
    </message>
    <message>
        <source>Copy Log ID</source>
        <translation>Copiar ID do log</translation>
    </message>
    <message>
        <source>Copy Success</source>
        <translation>Copiado</translation>
    </message>
    <message>
        <source>New Version Available</source>
        <translation>Nova versão disponível</translation>
    </message>
    <message>
        <source>Current Version</source>
        <translation>Versão atual</translation>
    </message>
    <message>
        <source>Update Now</source>
        <translation>Atualizar agora</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Configurações</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferências</translation>
    </message>
    <message>
        <source>Download Settings</source>
        <translation>Configurações de download</translation>
    </message>
    <message>
        <source>Game Installation Path</source>
        <translation>Caminho de instalação do jogo</translation>
    </message>
    <message>
        <source>Startup Settings</source>
        <translation>Configurações de inicialização</translation>
    </message>
    <message>
        <source>Startup Params</source>
        <translation>Parâmetros de inicialização</translation>
    </message>
    <message>
        <source>Auto-Start On Boot</source>
        <translation>Iniciar com o sistema</translation>
    </message>
    <message>
        <source>Close Window Settings</source>
        <translation>Ao fechar a janela</translation>
    </message>
    <message>
        <source>Display Language</source>
        <translation>Idioma de exibição</translation>
    </message>
    <message>
        <source>Recommended</source>
        <translation>Recomendado</translation>
    </message>
    <message>
        <source>Restarting Notice</source>
        <translation>O novo idioma terá efeito após reiniciar o inicializador. Reiniciar agora?</translation>
    </message>
    <message>
        <source>Restarting Now</source>
        <translation>Reiniciar agora</translation>
    </message>
    <message>
        <source>About Us</source>
        <translation>Sobre nós</translation>
    </message>
    <message>
        <source>Check For Updates</source>
        <translation>Verificar atualizações</translation>
    </message>
    <message>
        <source>Current Launcher Version</source>
        <translation>Versão atual</translation>
    </message>
    <message>
        <source>Upload Logs</source>
        <translation>Enviar logs</translation>
    </message>
    <message>
        <source>Game Is Running Close And Try Again</source>
        <translation>Feche o jogo primeiro e tente novamente.</translation>
    </message>
</context>
</TS>
