-- Where each operator has logged in from: its client addresses and its desktop installations'
-- own identifiers ('I:' before them). A login from one of these is never held back by failures
-- from elsewhere; kept here so that it survives a restart and every server behind a load
-- balancer knows it.
CREATE TABLE OPERADOR_ORIGEM (
  CDOPERADOR VARCHAR(20)  NOT NULL REFERENCES OPERADOR (CDOPERADOR) ON DELETE CASCADE,
  DSORIGEM   VARCHAR(120) NOT NULL,
  DTULTIMO   BIGINT       NOT NULL,  -- Unix seconds of the last login from there
  PRIMARY KEY (CDOPERADOR, DSORIGEM)
);
